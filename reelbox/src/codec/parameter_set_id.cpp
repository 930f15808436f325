#include "codec/parameter_set_id.h"

#include "codec/bit_reader.h"
#include "codec/h265_parameter_sets.h"

#include <algorithm>
#include <vector>

namespace REELBOX {

namespace {

// ue(v) after `skipBits` bits of the RBSP behind a header of `headerBytes`.
bool leadingUe(const uint8_t *nal, size_t size, size_t headerBytes, size_t skipBits,
               uint32_t *value)
{
    if (size <= headerBytes)
        return false;
    // The id lies within the first bytes; unescape no more than those.
    const std::vector<uint8_t> rbsp =
        unescapeRbsp(nal + headerBytes, std::min<size_t>(size - headerBytes, 16));
    BitReader r(rbsp.data(), rbsp.size());
    r.skip(skipBits);
    *value = r.ue();
    return !r.overrun();
}

} // namespace

bool parameterSetId(VideoCodec codec, const uint8_t *nal, size_t size, uint32_t *id)
{
    if (size == 0)
        return false;
    const int type = nal::type(codec, nal[0]);
    if (codec == VideoCodec::H264) {
        if (type == nal::kH264Sps)
            return leadingUe(nal, size, 1, 24, id); // behind profile, constraints, level
        return type == nal::kH264Pps && leadingUe(nal, size, 1, 0, id);
    }
    switch (type) {
    case nal::kH265Vps:
        if (size < 3)
            return false;
        *id = nal[2] >> 4;
        return true;
    case nal::kH265Sps: {
        // The id follows the profile, tier and level, whose length depends on the sub-layers;
        // the chroma format read behind it tells that the id was read.
        const H265Sps sps = readH265Sps(nal, size);
        *id = sps.id;
        return sps.chromaFormat.has_value();
    }
    case nal::kH265Pps: {
        const H265Pps pps = readH265Pps(nal, size);
        *id = pps.id;
        return pps.headerRead;
    }
    default:
        return false;
    }
}

} // namespace REELBOX
