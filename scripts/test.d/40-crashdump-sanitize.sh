# The crash dump writer and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (label crashdump): the report is assembled by hand in fixed buffers inside a signal handler.
set -euo pipefail
build=${CRASHDUMP_SANITIZE_BUILD_DIR:-build-crashdump-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWALLGRID_WERROR=ON \
      -DWALLGRID_SANITIZE=address,undefined >/dev/null
scripts/build-labelled "$build" crashdump
scripts/ctest-in "$build" -L '^crashdump$'
