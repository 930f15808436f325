#!/usr/bin/env bash
# Makes the encoder streams of the packager tests: elementary streams as cameras send them,
# made by x264/x265 through ffmpeg (run once; the outputs are committed so that the 32-bit
# build under wine, which cannot run ffmpeg, reads the same bytes). 50 frames of 160x120 at
# 25 fps (2 s), a key frame every 25 frames.
#   *_bframes      B-frames (pyramid), closed GOP, parameter sets before every key frame
#   *_open_gop     open GOP; H.264 with three slices per picture and the stream cut at its
#                  second SPS, so that it opens with a non-IDR I picture and B-frames that
#                  refer to the missing previous group
#   *_aud          every access unit opens with an access-unit delimiter
#   *_sei          every access unit that has an SEI opens with it (moved in front of the
#                  parameter sets)
#   h265_slices    three slice segments per picture
set -euo pipefail
cd "$(dirname "$0")"
src=(-hide_banner -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50
     -pix_fmt yuv420p)
x264() { ffmpeg "${src[@]}" -c:v libx264 -profile:v main -b:v 60k -x264-params "$1" -f h264 "$2"; }
x265() {
    ffmpeg "${src[@]}" -c:v libx265 -b:v 60k \
        -x265-params "keyint=25:min-keyint=25:scenecut=0:log-level=error:$1" -f hevc "$2"
}
gop=keyint=25:min-keyint=25:scenecut=0

x264 "$gop:bframes=3:b-pyramid=normal:repeat-headers=1" h264_bframes.h264
x264 "$gop:bframes=2:open-gop=1:repeat-headers=1:slices=3" h264_open_gop_full.h264
x264 "$gop:bframes=2:aud=1:repeat-headers=1" h264_aud.h264
x264 "$gop:bframes=2:repeat-headers=1:nal-hrd=vbr:vbv-maxrate=80:vbv-bufsize=160" h264_sei.h264

x265 "bframes=3:open-gop=0:repeat-headers=1:info=0" h265_bframes.h265
x265 "bframes=3:open-gop=1:repeat-headers=1:info=0" h265_open_gop.h265
x265 "bframes=2:open-gop=0:repeat-headers=1:aud=1:info=0" h265_aud.h265
x265 "bframes=2:open-gop=0:repeat-headers=1:info=1:hash=2" h265_sei.h265
x265 "bframes=2:open-gop=0:repeat-headers=1:info=0:slices=3" h265_slices.h265

# Cut at the second SPS; move prefix SEI units to the front of their access unit.
python3 - <<'PY'
import re

def units(data):
    starts = [m.start() for m in re.finditer(b'\x00\x00\x01', data)]
    out = []
    for i, s in enumerate(starts):
        begin = s - 1 if s > 0 and data[s - 1] == 0 else s
        end = starts[i + 1] if i + 1 < len(starts) else len(data)
        if i + 1 < len(starts) and data[end - 1] == 0:
            end -= 1
        out.append((begin, data[begin:end]))
    return out

def nal_type(unit, hevc):
    header = unit[unit.index(b'\x00\x00\x01') + 3]
    return (header >> 1) & 0x3F if hevc else header & 0x1F

full = open('h264_open_gop_full.h264', 'rb').read()
sps = [begin for begin, u in units(full) if nal_type(u, False) == 7]
open('h264_open_gop.h264', 'wb').write(full[sps[1]:])

def sei_first(name, hevc):
    # Access units: a new one starts at an AUD/parameter set/prefix SEI after a slice, or at
    # the first slice of a picture (first_mb_in_slice == 0 / first_slice_segment flag).
    vcl = range(0, 32) if hevc else range(1, 6)
    sei = 39 if hevc else 6
    lead = {32, 33, 34, 35, 39} if hevc else {6, 7, 8, 9}
    aus, current, has_picture = [], [], False
    for _, u in units(open(name, 'rb').read()):
        t = nal_type(u, hevc)
        body = u[u.index(b'\x00\x00\x01') + 3:]
        first_slice = t in vcl and (body[2 if hevc else 1] & 0x80)
        if has_picture and (t in lead or first_slice):
            aus.append(current)
            current, has_picture = [], False
        current.append(u)
        has_picture = has_picture or t in vcl
    aus.append(current)
    out = bytearray()
    for au in aus:
        first_vcl = next(i for i, u in enumerate(au) if nal_type(u, hevc) in vcl)
        seis = [u for u in au[:first_vcl] if nal_type(u, hevc) == sei]
        rest = [u for u in au if u not in seis]
        for u in seis + rest:
            out += b'\x00\x00\x00\x01' + u[u.index(b'\x00\x00\x01') + 3:]
    open(name, 'wb').write(bytes(out))

sei_first('h264_sei.h264', False)
sei_first('h265_sei.h265', True)
PY
rm h264_open_gop_full.h264
