#!/usr/bin/env bash
# Seeds of the packager fuzz target, made from the committed encoder streams: the first
# access units of each, in the target's input format (see writer_fuzz.cpp), some with
# G.711 audio between the frames. Run once; the seeds are committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/seeds/writer"
rm -f "$here"/seeds/writer/*
python3 - "$here/../tests/vectors/camera" "$here/seeds/writer" <<'PY'
import os, re, struct, sys
src, out = sys.argv[1], sys.argv[2]

def access_units(data, hevc):
    starts = [m.start() for m in re.finditer(b'\x00\x00\x01', data)]
    units, current, has_picture = [], b'', False
    for i, s in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else len(data)
        nal = data[s + 3:end].rstrip(b'\x00')
        t = (nal[0] >> 1) & 0x3F if hevc else nal[0] & 0x1F
        vcl = t < 32 if hevc else 1 <= t <= 5
        first_slice = vcl and nal[2 if hevc else 1] & 0x80
        lead = t in (32, 33, 34, 35, 39) if hevc else t in (6, 7, 8, 9)
        if has_picture and (lead or first_slice):
            units.append(current)
            current, has_picture = b'', False
        current += b'\x00\x00\x00\x01' + nal
        has_picture = has_picture or vcl
    units.append(current)
    return units

def record(kind, step, payload):
    return bytes([kind, step & 0xFF]) + struct.pack('>H', len(payload)) + payload

for name in sorted(os.listdir(src)):
    if not name.endswith(('.h264', '.h265')):
        continue
    hevc = name.endswith('.h265')
    units = access_units(open(os.path.join(src, name), 'rb').read(), hevc)[:8]
    for audio in (False, True):
        flags = (1 if hevc else 0) | (2 | 1 << 2 if audio else 0)
        seed = bytes([flags, 25])
        for unit in units:
            seed += record(0, 4, unit[4:])
            if audio:
                seed += record(2, 4, bytes([0xD5]) * 320)
        base = name.split('.')[0] + ('_alaw' if audio else '')
        open(os.path.join(out, base + '.bin'), 'wb').write(seed)

# A camera whose parameter sets change mid-stream: the first units of two encodes whose
# parameter sets differ, one after the other.
for first, second, hevc in (('h264_bframes.h264', 'h264_sei.h264', False),
                            ('h265_bframes.h265', 'h265_slices.h265', True)):
    seed = bytes([1 if hevc else 0, 25])
    for name in (first, second):
        for unit in access_units(open(os.path.join(src, name), 'rb').read(), hevc)[:4]:
            seed += record(0, 4, unit[4:])
    open(os.path.join(out, ('h265' if hevc else 'h264') + '_parameter_change.bin'), 'wb').write(seed)
PY
ls -la "$here/seeds/writer" | head -30
