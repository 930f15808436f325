#!/usr/bin/env bash
# Seed corpora of the fuzz targets, made from the packager's own output (and the ffmpeg-made
# reader test vectors). Run once after building the tool; the seeds are committed.
#   reelbox/fuzz/make_seeds.sh [path/to/reelbox]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/bin/reelbox}
vectors=$here/../tests/vectors
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$here/seeds/unpacker" "$here/seeds/kix"
rm -f "$here"/seeds/unpacker/* "$here"/seeds/kix/*

# A handful of frames per package keeps the seeds small and the runs fast.
ffmpeg -hide_banner -loglevel error -y -f h264 -i "$vectors/small.h264" -frames:v 30 -c copy -f h264 "$tmp/v.h264"
ffmpeg -hide_banner -loglevel error -y -f hevc -i "$vectors/small.h265" -frames:v 30 -c copy -f hevc "$tmp/v.h265"
head -c 9600 "$vectors/small.alaw" > "$tmp/a.alaw"
head -c 9600 "$vectors/small.ulaw" > "$tmp/a.ulaw"

pack() { # name input [audio options]
    local name=$1 input=$2
    shift 2
    "$tool" pack "$input" "$@" "$tmp/$name.mp4" --index "$tmp/$name.kix" >/dev/null
    cp "$tmp/$name.mp4" "$here/seeds/unpacker/$name.mp4"
    # kix seed: two bytes giving the index length in 4-byte units, the index, the media file.
    python3 - "$tmp/$name.kix" "$tmp/$name.mp4" "$here/seeds/kix/$name.bin" <<'PY'
import sys
kix = open(sys.argv[1], 'rb').read()
mp4 = open(sys.argv[2], 'rb').read()
words = (len(kix) + 3) // 4
kix = kix + bytes(words * 4 - len(kix))
open(sys.argv[3], 'wb').write(bytes([words >> 8, words & 0xFF]) + kix + mp4)
PY
}
pack h264_alaw "$tmp/v.h264" --audio alaw "$tmp/a.alaw"
pack h264 "$tmp/v.h264"
pack h265_ulaw "$tmp/v.h265" --audio ulaw "$tmp/a.ulaw"

# Repair inputs: the packages as a recorder killed before closing leaves them (no movie box,
# media-data size 0), with their indexes.
python3 - "$tmp" "$here/seeds/kix" <<'PY'
import struct, sys
for name in ('h264_alaw', 'h265_ulaw'):
    kix = open(f'{sys.argv[1]}/{name}.kix', 'rb').read()
    mp4 = open(f'{sys.argv[1]}/{name}.mp4', 'rb').read()
    size = struct.unpack('>I', mp4[36:40])[0]
    unclosed = mp4[:36] + bytes(4) + mp4[40:36 + size]
    words = (len(kix) + 3) // 4
    kix = kix.ljust(words * 4, b'\0')
    open(f'{sys.argv[2]}/unclosed_{name}.bin', 'wb').write(bytes([words >> 8, words & 0xFF]) + kix + unclosed)
PY

# The same package described in the two earlier index layouts (records at 128 and at 64).
python3 - "$tmp/h264_alaw.kix" "$tmp/h264_alaw.mp4" "$here/seeds/kix" <<'PY'
import struct, sys
kix = open(sys.argv[1], 'rb').read()
mp4 = open(sys.argv[2], 'rb').read()
flags, audio, video, fps10, width, height, n = struct.unpack('>I4s4sIIII', kix[4:32])
psb, records = kix[32:32 + n], kix[1024:]
nals = [x for x in psb.split(b'\0\0\0\1') if x]
sps, pps = nals[0], nals[1]
tag1010 = struct.pack('>I4s4sIIII', flags, audio, video, fps10, width, height, n) + psb
tag1010 = tag1010.ljust(124, b'\0') + struct.pack('>I', 0x1010) + records
tag0 = struct.pack('>IIIIII', flags, fps10, width, height, len(sps), len(pps)) + sps + pps
tag0 = tag0.ljust(64, b'\0') + records
for name, index in (('h264_alaw_tag1010.bin', tag1010), ('h264_alaw_tag0.bin', tag0)):
    words = (len(index) + 3) // 4
    index = index.ljust(words * 4, b'\0')
    open(sys.argv[3] + '/' + name, 'wb').write(bytes([words >> 8, words & 0xFF]) + index + mp4)
PY
cp "$here"/../tests/data/ffmpeg_h264.mp4 "$here"/../tests/data/ffmpeg_h265_hvc1.mp4 "$here/seeds/unpacker/"
# Composition offsets and edit lists, and the three fragmented shapes (make_muxed_vectors.sh).
for f in muxed_bframes_aac frag_empty_moov_aac frag_moov_first frag_h265_moof_base; do
    cp "$here/../tests/data/$f.mp4" "$here/seeds/unpacker/"
done
ls -l "$here/seeds/unpacker" "$here/seeds/kix"
