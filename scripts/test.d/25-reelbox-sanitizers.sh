# Reelbox's tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer: the
# packager rewrites caller buffers in place and parses parameter sets from the stream.
set -euo pipefail
build=${REELBOX_SANITIZE_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWALLGRID_WERROR=ON \
      -DWALLGRID_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$(nproc)" --target reelbox/all
# The binary check looks for the shipped library's dependencies, which a sanitizer build
# changes; it runs in the plain builds.
(cd "$build/reelbox" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)" -E reelbox_binary_interface)
