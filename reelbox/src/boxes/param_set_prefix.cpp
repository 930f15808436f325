/*
 * Reads a decoder configuration record with ByteReader and copies its parameter-set NAL units into
 * one buffer, each behind a 4-byte start code. When the record runs out, the units gathered so far
 * are returned.
 */
#include "boxes/param_set_prefix.h"

#include "boxes/byte_reader.h"

namespace REELBOX {

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

void appendNal(std::vector<uint8_t> *out, const uint8_t *nal, size_t size)
{
    out->insert(out->end(), kStartCode, kStartCode + 4);
    out->insert(out->end(), nal, nal + size);
}

// One 16-bit length and the bytes it announces.
bool nextNal(ByteReader &r, const uint8_t **nal, size_t *size)
{
    uint16_t length = 0;
    if (!r.u16(&length) || !r.bytes(length, nal))
        return false;
    *size = length;
    return true;
}

std::vector<uint8_t> fromAvcConfig(ByteReader r)
{
    std::vector<uint8_t> out;
    uint8_t spsCount = 0;
    if (!r.skip(5) || !r.u8(&spsCount))
        return out;
    // Only the low five bits count the SPS units; the top three are reserved.
    spsCount &= 0x1F;
    const uint8_t *lastSps = nullptr;
    size_t lastSpsSize = 0;
    for (unsigned i = 0; i < spsCount; ++i) {
        if (!nextNal(r, &lastSps, &lastSpsSize))
            return out;
    }
    // The SPS is appended only after the whole SPS list has been read, so a list cut short gives
    // an empty result.
    if (lastSps)
        appendNal(&out, lastSps, lastSpsSize);
    uint8_t ppsCount = 0;
    if (!r.u8(&ppsCount))
        return out;
    for (unsigned i = 0; i < ppsCount; ++i) {
        const uint8_t *pps = nullptr;
        size_t size = 0;
        if (!nextNal(r, &pps, &size))
            return out;
        appendNal(&out, pps, size);
    }
    return out;
}

std::vector<uint8_t> fromHevcConfig(ByteReader r)
{
    std::vector<uint8_t> out;
    uint8_t arrays = 0;
    // The fixed 22-byte header is skipped to reach the array count. Each array then starts with
    // one skipped type byte and a 16-bit unit count.
    if (!r.skip(22) || !r.u8(&arrays))
        return out;
    for (unsigned a = 0; a < arrays; ++a) {
        uint16_t count = 0;
        if (!r.skip(1) || !r.u16(&count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t *nal = nullptr;
            size_t size = 0;
            if (!nextNal(r, &nal, &size))
                return out;
            appendNal(&out, nal, size);
        }
    }
    return out;
}

} // namespace

int nalLengthSize(VideoCodec codec, const uint8_t *config, size_t size)
{
    // avcC: byte 4; hvcC: byte 21; both keep lengthSizeMinusOne in the low two bits.
    const size_t at = codec == VideoCodec::H265 ? 21 : 4;
    // Example: an avcC whose byte 4 is 0xFF gives 3 + 1 = 4. A record of 4 bytes or fewer has no
    // such byte and gives 4.
    return size > at ? (config[at] & 3) + 1 : 4;
}

std::vector<uint8_t> annexBParameterSets(VideoCodec codec, const uint8_t *config, size_t size)
{
    ByteReader r(config, size);
    return codec == VideoCodec::H265 ? fromHevcConfig(r) : fromAvcConfig(r);
}

} // namespace REELBOX
