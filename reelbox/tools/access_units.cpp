#include "access_units.h"

namespace REELBOX {

namespace {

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
    std::vector<NalSpan> units;
    NalReader reader(data, size);
    NalSpan nal;
    while (reader.next(&nal))
        units.push_back(nal);
    return units;
}

std::vector<ByteSpan> splitAccessUnits(VideoCodec codec, const uint8_t *data, size_t size)
{
    std::vector<ByteSpan> units;
    bool hasPicture = false;
    for (const NalSpan &u : splitNalUnits(data, size)) {
        const uint8_t *nal = data + u.begin;
        const size_t nalSize = u.end - u.begin;
        if (units.empty() || (hasPicture && opensAccessUnit(codec, nal, nalSize))) {
            units.push_back({u.codeStart, u.end});
            hasPicture = false;
        }
        units.back().end = u.end;
        if (nal::isVcl(codec, nal::type(codec, nal[0])))
            hasPicture = true;
    }
    return units;
}

} // namespace REELBOX
