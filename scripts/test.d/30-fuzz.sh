# Short fuzz runs of every libFuzzer program (the matrixsim input path, the channel file
# reader, Reelbox's readers and packager), 25 s each, from a fixed seed so that what a run
# finds can be replayed.
set -euo pipefail
FUZZ_SEED=${FUZZ_SEED:-1} scripts/fuzz "${FUZZ_SECONDS:-25}"
