# ThreadSanitizer build of the Relaydesk SDK stand-in and of the tests that cross its
# network thread (label tsan-relaydesk): the stand-in alone, the business object's
# callbacks, and both against a real matrixsim. Suppressed are only Qt-internal reports
# (platform/relaydesk/tests/tsan.supp).
set -euo pipefail
build=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWALLGRID_SANITIZE=thread -DWALLGRID_WERROR=ON >/dev/null
scripts/build-labelled "$build" tsan-relaydesk matrixsim
export TSAN_OPTIONS="suppressions=$PWD/platform/relaydesk/tests/tsan.supp halt_on_error=1 exitcode=66"
scripts/ctest-in "$build" -L '^tsan-relaydesk$'
