# The crash dump writer and its tests with AddressSanitizer and UndefinedBehaviorSanitizer:
# the report is assembled by hand in fixed buffers inside a signal handler.
set -euo pipefail
build=${CRASHDUMP_SANITIZE_BUILD_DIR:-build-crashdump-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWALLGRID_WERROR=ON \
      -DWALLGRID_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j"$(nproc)" --target tst_crashdump crashdump_crasher
scripts/ctest-in "$build" -R '^tst_crashdump$'
