#include "access_units.h"

namespace REELBOX {

namespace {

struct Unit {
    size_t codeStart; // first byte of the start code
    NalSpan nal;
};

std::vector<Unit> scan(const uint8_t *data, size_t size)
{
    std::vector<Unit> units;
    size_t at = 0, length = 0;
    if (!findStartCode(data, size, 0, &at, &length))
        return units;
    while (true) {
        const size_t nalStart = at + length;
        size_t next = size, nextLength = 0;
        const bool more = findStartCode(data, size, nalStart, &next, &nextLength);
        if (nalStart < next)
            units.push_back({at, {nalStart, more ? next : size}});
        if (!more)
            break;
        at = next;
        length = nextLength;
    }
    return units;
}

// Whether this unit opens a new access unit once the current one holds a picture:
// the units that may only precede the first slice, or the first slice of a new picture.
bool opensAccessUnit(VideoCodec codec, const uint8_t *nal, size_t size)
{
    const int type = nal::type(codec, nal[0]);
    if (codec == VideoCodec::H264) {
        if (type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18))
            return true;
        // first_mb_in_slice == 0: its ue(v) code is the single bit 1.
        return (type == 1 || type == 5) && size > 1 && (nal[1] & 0x80);
    }
    if (type == 32 || type == 33 || type == 34 || type == 35 || type == 39 ||
        (type >= 41 && type <= 44) || (type >= 48 && type <= 55))
        return true;
    // first_slice_segment_in_pic_flag follows the two header bytes.
    return type <= 31 && size > 2 && (nal[2] & 0x80);
}

} // namespace

std::vector<NalSpan> splitNalUnits(const uint8_t *data, size_t size)
{
    std::vector<NalSpan> spans;
    for (const Unit &u : scan(data, size))
        spans.push_back(u.nal);
    return spans;
}

std::vector<ByteSpan> splitAccessUnits(VideoCodec codec, const uint8_t *data, size_t size)
{
    std::vector<ByteSpan> units;
    bool hasPicture = false;
    for (const Unit &u : scan(data, size)) {
        const uint8_t *nal = data + u.nal.begin;
        const size_t nalSize = u.nal.end - u.nal.begin;
        if (units.empty() || (hasPicture && opensAccessUnit(codec, nal, nalSize))) {
            units.push_back({u.codeStart, u.nal.end});
            hasPicture = false;
        }
        units.back().end = u.nal.end;
        if (nal::isVcl(codec, nal::type(codec, nal[0])))
            hasPicture = true;
    }
    return units;
}

} // namespace REELBOX
