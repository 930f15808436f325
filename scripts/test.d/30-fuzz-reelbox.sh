# Short fuzz runs of the Reelbox readers (unpacker, index reader) and packager, 25 s per target,
# from a fixed seed so that what a run finds can be replayed.
set -euo pipefail
FUZZ_SEED=${FUZZ_SEED:-1} scripts/fuzz "${REELBOX_FUZZ_SECONDS:-25}"
