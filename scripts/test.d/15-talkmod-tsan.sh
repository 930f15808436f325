# ThreadSanitizer build of the voice-call module and the Bellwire stand-in, whose chat
# manager calls back on its own thread: the simulator alone, Talkmod's call sequences, the
# withdrawal of the event receiver at exit, and alarmhost driving the loaded module.
# Suppressed are only Qt-internal reports (talkmod/tests/tsan.supp).
set -euo pipefail
build=${TSAN_BUILD_DIR:-build-tsan}
tests=(tst_bellwire tst_voicecall voicecall_exit_probe tst_alarmhost)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWALLGRID_SANITIZE=thread -DWALLGRID_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target talkmod alarmhost "${tests[@]}"
export TSAN_OPTIONS="suppressions=$PWD/talkmod/tests/tsan.supp halt_on_error=1 exitcode=66"
scripts/ctest-in "$build" -R '^(tst_bellwire|tst_voicecall|voicecall_exit_withdraws_handler|tst_alarmhost|alarmhost_lists_modules)$'
