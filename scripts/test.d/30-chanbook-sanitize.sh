# Chanbook's tests again with the address and undefined-behaviour sanitizers (label chanbook).
set -euo pipefail
build=${CHANBOOK_SANITIZE_BUILD_DIR:-build-asan-chanbook}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWALLGRID_WERROR=ON \
    -DWALLGRID_SANITIZE=address,undefined >/dev/null
scripts/build-labelled "$build" chanbook
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 scripts/ctest-in "$build" -L '^chanbook$'
