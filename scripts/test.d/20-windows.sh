# 32-bit Windows build of the parts that must run natively there, tested under wine.
set -euo pipefail
build=${WIN32_BUILD_DIR:-build-win32}
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-${HOME:-/root}/.wine-wallgrid}
# Create the prefix once: two first starts at once race on it.
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWALLGRID_WERROR=ON
cmake --build "$build" -j"$(nproc)"
scripts/ctest-in "$build"
