#!/usr/bin/env bash
# Makes the small test streams the Reelbox tests read (run once; the outputs are committed
# so that the 32-bit build under wine, which cannot run ffmpeg, reads the same bytes).
# 250 frames of 160x120 at 25 fps, one closed GOP per second, no B-frames, parameter sets
# repeated in front of every key frame and no encoder-information SEI; 10 s of G.711 audio.
set -euo pipefail
cd "$(dirname "$0")"
common=(-hide_banner -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 250
        -pix_fmt yuv420p)

ffmpeg "${common[@]}" -c:v libx264 -profile:v main -b:v 60k \
    -x264-params keyint=25:min-keyint=25:scenecut=0:bframes=0:open-gop=0 \
    -bsf:v filter_units=remove_types=6 -f h264 small.h264

ffmpeg "${common[@]}" -c:v libx265 -b:v 60k \
    -x265-params keyint=25:min-keyint=25:scenecut=0:bframes=0:open-gop=0:repeat-headers=1:info=0:log-level=error \
    -f hevc small.h265

audio=(-hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=10
       -ac 1 -ar 8000)
ffmpeg "${audio[@]}" -f alaw small.alaw
ffmpeg "${audio[@]}" -f mulaw small.ulaw
