# ThreadSanitizer build of the Relaydesk SDK stand-in and of the tests that cross its
# network thread: the stand-in alone, the business object's callbacks, and both against a
# real matrixsim. Suppressed are only Qt-internal reports (platform/relaydesk/tests/tsan.supp).
set -euo pipefail
build=${TSAN_BUILD_DIR:-build-tsan}
tests=(tst_relaydesk tst_wallgridbusiness tst_wallgridconnection)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWALLGRID_SANITIZE=thread -DWALLGRID_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target matrixsim "${tests[@]}"
export TSAN_OPTIONS="suppressions=$PWD/platform/relaydesk/tests/tsan.supp halt_on_error=1 exitcode=66"
regex="^($(IFS='|'; echo "${tests[*]}"))\$"
scripts/ctest-in "$build" -R "$regex"
