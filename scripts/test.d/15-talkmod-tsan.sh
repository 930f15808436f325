# ThreadSanitizer build of the voice-call module and the Bellwire stand-in, whose chat
# manager calls back on its own thread (label tsan-talkmod): the simulator alone, Talkmod's
# call sequences, the withdrawal of the event receiver at exit, and alarmhost driving the
# loaded module. Suppressed are only Qt-internal reports (talkmod/tests/tsan.supp).
set -euo pipefail
build=${TSAN_BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWALLGRID_SANITIZE=thread -DWALLGRID_WERROR=ON >/dev/null
scripts/build-labelled "$build" tsan-talkmod talkmod alarmhost
export TSAN_OPTIONS="suppressions=$PWD/talkmod/tests/tsan.supp halt_on_error=1 exitcode=66"
scripts/ctest-in "$build" -L '^tsan-talkmod$'
