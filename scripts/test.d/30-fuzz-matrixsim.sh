# Fuzzes what matrixsim does with a client's bytes (framing, JSON, every operation, the
# state-file round trip) and the SDK's layout parser, for 25 s, starting from the seeds in
# platform/relaydesk/fuzz/corpus, from a fixed seed so that a failure can be replayed.
# Needs clang (libFuzzer).
set -euo pipefail
build=${MATRIXSIM_FUZZ_BUILD_DIR:-build-fuzz-matrixsim}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWALLGRID_SANITIZE=address,undefined,fuzzer-no-link -DRELAYDESK_FUZZ=ON -DWALLGRID_WERROR=ON
cmake --build "$build" -j"$(nproc)" --target fuzz_matrixsim_wire
corpus="$build/fuzz-corpus/matrixsim-wire"
mkdir -p "$corpus"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
"$build/bin/fuzz_matrixsim_wire" -max_total_time=25 -max_len=8192 -timeout=10 \
    -seed="${FUZZ_SEED:-1}" \
    -print_final_stats=1 "$corpus" platform/relaydesk/fuzz/corpus
