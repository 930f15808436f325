# Chanbook's channel file reader under libFuzzer (clang, address and undefined
# sanitizers) for a short run, starting from the committed seed files, from a fixed
# seed so that a failure can be replayed.
set -euo pipefail
build=${CHANBOOK_FUZZ_BUILD_DIR:-build-fuzz-chanbook}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWALLGRID_SANITIZE=address,undefined,fuzzer-no-link -DCHANBOOK_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_chanbookread
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp chanbook/tests/fuzz-corpus/* "$corpus"/
UBSAN_OPTIONS=halt_on_error=1 "$build"/bin/fuzz_chanbookread -max_total_time="${CHANBOOK_FUZZ_SECONDS:-25}" \
    -max_len=65536 -timeout=10 -seed="${FUZZ_SEED:-1}" -print_final_stats=1 "$corpus"
