// The fields of H.265 video, sequence and picture parameter sets that the packager's
// decoder configuration record and the tool's picture order need. Each walk fills its
// fields in syntax order; one that meets a value outside the syntax stops there and leaves
// the later fields unset, so a damaged unit still yields what came before the damage.
#ifndef REELBOX_CODEC_H265_PARAMETER_SETS_H
#define REELBOX_CODEC_H265_PARAMETER_SETS_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace REELBOX {

struct H265ProfileTierLevel {
    uint8_t profileSpace = 0;
    uint8_t tier = 0;
    uint8_t profileIdc = 0;
    uint32_t compatibilityFlags = 0;
    uint64_t constraintFlags = 0; // 48 bits
    uint8_t levelIdc = 0;
};

struct H265Vps {
    unsigned maxSubLayersMinus1 = 0;
    std::optional<H265ProfileTierLevel> profile;
};

struct H265BitDepths {
    uint8_t lumaMinus8 = 0;
    uint8_t chromaMinus8 = 0;
};

struct H265Sps {
    unsigned maxSubLayersMinus1 = 0;
    bool temporalIdNested = false;
    std::optional<H265ProfileTierLevel> profile;
    uint32_t id = 0;
    std::optional<uint8_t> chromaFormat;
    bool separateColourPlanes = false;
    // Picture size with the conformance window applied; 0 until read.
    int width = 0;
    int height = 0;
    std::optional<H265BitDepths> bitDepths;
    int log2MaxPicOrderCntLsb = 0; // 0 until read
    // min_spatial_segmentation_idc of the VUI's bitstream restriction, when present.
    std::optional<uint32_t> minSpatialSegmentation;
};

struct H265Pps {
    // id .. num_extra_slice_header_bits read.
    bool headerRead = false;
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool outputFlagPresent = false;
    int extraSliceHeaderBits = 0;
    // tiles_enabled_flag and entropy_coding_sync_enabled_flag read.
    bool codingToolsRead = false;
    bool tiles = false;
    bool entropyCodingSync = false;
};

// `nal` is the unit with its 2-byte header, without start code.
H265Vps readH265Vps(const uint8_t *nal, size_t size);
H265Sps readH265Sps(const uint8_t *nal, size_t size);
H265Pps readH265Pps(const uint8_t *nal, size_t size);

} // namespace REELBOX

#endif
