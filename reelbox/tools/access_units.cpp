#include "access_units.h"

#include "h264_slice_header.h"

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

// The header of the unit's first slice; parameter sets in front of it are taken in passing.
bool firstSlice(const uint8_t *data, const ByteSpan &unit, H264SliceReader &reader,
                H264SliceHeader *header)
{
    for (const NalSpan &n : splitNalUnits(data + unit.begin, unit.end - unit.begin)) {
        const uint8_t *nal = data + unit.begin + n.begin;
        const size_t size = n.end - n.begin;
        if (nal::isVcl(VideoCodec::H264, nal::type(VideoCodec::H264, nal[0])))
            return reader.read(nal, size, header);
        reader.parameterSet(nal, size);
    }
    return false;
}

// The second field of a frame: opposite parity, the same frame_num, no IDR (that would start
// afresh), and a reference field exactly when the first one is.
bool completesFrame(const H264SliceHeader &first, const H264SliceHeader &next)
{
    return first.field && next.field && first.bottom != next.bottom &&
           first.frameNum == next.frameNum && !next.idr && first.reference == next.reference;
}

// H.264 codes each field of an interlaced frame as an access unit of its own (its parity
// tells it from the other, 7.4.1.2.4); a recording's frame holds both, so the two fields of
// a frame are joined into one unit. A field without its partner stays alone.
std::vector<ByteSpan> joinFieldPairs(const uint8_t *data, const std::vector<ByteSpan> &units)
{
    std::vector<ByteSpan> frames;
    frames.reserve(units.size());
    H264SliceReader reader;
    H264SliceHeader waiting; // a first field whose partner may come next
    bool isWaiting = false;
    for (const ByteSpan &unit : units) {
        H264SliceHeader header;
        const bool read = firstSlice(data, unit, reader, &header);
        if (isWaiting && read && completesFrame(waiting, header)) {
            frames.back().end = unit.end;
            isWaiting = false;
            continue;
        }
        frames.push_back(unit);
        isWaiting = read && header.field;
        waiting = header;
    }
    return frames;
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
    return codec == VideoCodec::H264 ? joinFieldPairs(data, units) : units;
}

} // namespace REELBOX
