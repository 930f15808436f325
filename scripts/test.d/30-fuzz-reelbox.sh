# Short fuzz runs of the Reelbox readers (unpacker and index reader), 25 s per target.
set -euo pipefail
scripts/fuzz "${REELBOX_FUZZ_SECONDS:-25}"
