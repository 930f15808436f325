#!/usr/bin/env bash
# Makes the MP4 files muxed by ffmpeg in the shapes other tools write (no sync-sample table,
# B-frames with composition offsets, edit lists, AAC beside the video, three kinds of
# fragmented MP4) and, beside each, what ffprobe reads from it: one line per packet in file
# order, "v PTS_MS KEY SIZE" or "a PTS_MS SIZE" (PTS_MS = floor of the presentation time in
# ms). The reader tests compare every frame with these lines in both builds (the 32-bit
# Windows tests cannot run ffmpeg). Run once; the outputs are committed beside this script.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

video=(-f lavfi -t 2 -i testsrc=size=160x120:rate=25)
audio=(-f lavfi -t 2 -i sine=frequency=440:sample_rate=16000)
x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -bf 2)
aac=(-c:a aac -b:a 32k -ac 1)

# All-intra: ffmpeg leaves out "stss" when every sample is a sync sample.
ff "${video[@]}" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 1 muxed_intra.mp4
# B-frames ("ctts", edit list starting two frames in) and AAC (edit list past the priming).
ff "${video[@]}" "${audio[@]}" "${x264[@]}" "${aac[@]}" muxed_bframes_aac.mp4
# Video that starts 500 ms after the audio: an empty edit before its media.
ff "${video[@]}" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -bf 0 "$tmp/late.mp4"
ff "${audio[@]}" -itsoffset 0.5 -i "$tmp/late.mp4" -map 1:v -map 0:a -c:v copy "${aac[@]}" \
   muxed_delayed.mp4
# Fragmented: an empty movie box and one fragment per GOP with video and audio runs.
ff "${video[@]}" "${audio[@]}" "${x264[@]}" "${aac[@]}" -movflags frag_keyframe+empty_moov \
   frag_empty_moov_aac.mp4
# Fragmented: the first GOP in the movie box's tables, the rest in fragments, "mfra" at the end.
ff "${video[@]}" "${x264[@]}" -movflags frag_keyframe frag_moov_first.mp4
# Fragmented H.265: 200 ms fragments that start on non-key frames, offsets from the moof,
# negative composition offsets ("trun" version 1).
ff "${video[@]}" -c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=25:bframes=2 \
   -pix_fmt yuv420p -tag:v hvc1 -frag_duration 200000 \
   -movflags empty_moov+default_base_moof+negative_cts_offsets frag_h265_moof_base.mp4

for f in muxed_intra muxed_bframes_aac muxed_delayed frag_empty_moov_aac frag_moov_first \
         frag_h265_moof_base; do
    ffprobe -v error -show_entries stream=index,codec_type,time_base \
        -show_entries packet=stream_index,pts,flags,size -of json "$f.mp4" > "$tmp/$f.json"
    python3 - "$tmp/$f.json" > "$f.packets" <<'PY'
import json, sys
from fractions import Fraction
probe = json.load(open(sys.argv[1]))
kinds = {s['index']: (s['codec_type'][0], Fraction(s['time_base'])) for s in probe['streams']}
for p in probe['packets']:
    kind, base = kinds[p['stream_index']]
    ms = (p['pts'] * base * 1000).__floor__()
    if kind == 'v':
        print('v', ms, 1 if 'K' in p['flags'] else 0, p['size'])
    else:
        print('a', ms, p['size'])
PY
done
ls -l muxed_*.mp4 frag_*.mp4
