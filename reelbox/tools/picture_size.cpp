#include "picture_size.h"

#include "bit_reader.h"
#include "hevc_config.h"

#include <vector>

namespace REELBOX {

namespace {

bool hasChromaFields(uint32_t profileIdc)
{
    for (uint32_t p : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
        if (p == profileIdc)
            return true;
    }
    return false;
}

void skipScalingList(BitReader &r, int count)
{
    int last = 8, next = 8;
    for (int j = 0; j < count && !r.overrun(); ++j) {
        if (next != 0)
            next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

bool h264PictureSize(const uint8_t *sps, size_t size, int *width, int *height)
{
    if (size < 4)
        return false;
    const std::vector<uint8_t> rbsp = unescapeRbsp(sps + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    const uint32_t profileIdc = r.bits(8);
    r.skip(16); // constraint flags, level
    r.ue();     // seq_parameter_set_id
    uint32_t chromaFormat = 1;
    bool separateColourPlanes = false;
    if (hasChromaFields(profileIdc)) {
        chromaFormat = r.ue();
        if (chromaFormat == 3)
            separateColourPlanes = r.flag();
        r.ue();   // bit_depth_luma_minus8
        r.ue();   // bit_depth_chroma_minus8
        r.flag(); // qpprime_y_zero_transform_bypass_flag
        if (r.flag()) { // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
                if (r.flag())
                    skipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    r.ue(); // log2_max_frame_num_minus4
    const uint32_t pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.flag();
        r.se();
        r.se();
        const uint32_t cycle = r.ue();
        if (cycle > 255)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            r.se();
    }
    r.ue();   // max_num_ref_frames
    r.flag(); // gaps_in_frame_num_value_allowed_flag
    const uint32_t widthMbs = r.ue() + 1;
    const uint32_t heightMapUnits = r.ue() + 1;
    const bool frameMbsOnly = r.flag();
    if (!frameMbsOnly)
        r.flag(); // mb_adaptive_frame_field_flag
    r.flag();     // direct_8x8_inference_flag
    uint32_t crop[4] = {};
    if (r.flag()) {
        for (uint32_t &c : crop)
            c = r.ue();
    }
    if (r.overrun() || widthMbs > 4096 || heightMapUnits > 4096)
        return false;
    const uint32_t chromaArrayType = separateColourPlanes ? 0 : chromaFormat;
    const uint32_t fieldFactor = frameMbsOnly ? 1 : 2;
    const uint32_t unitX = chromaArrayType == 1 || chromaArrayType == 2 ? 2 : 1;
    const uint32_t unitY = (chromaArrayType == 1 ? 2 : 1) * fieldFactor;
    const int64_t w = int64_t(widthMbs) * 16 - int64_t(unitX) * (crop[0] + crop[1]);
    const int64_t h = int64_t(heightMapUnits) * 16 * fieldFactor - int64_t(unitY) * (crop[2] + crop[3]);
    if (w <= 0 || h <= 0)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

} // namespace

bool pictureSize(VideoCodec codec, const uint8_t *sps, size_t size, int *width, int *height)
{
    if (codec == VideoCodec::H264)
        return h264PictureSize(sps, size, width, height);
    HevcConfig config;
    config.addNalUnit(sps, size);
    if (config.pictureWidth() <= 0)
        return false;
    *width = config.pictureWidth();
    *height = config.pictureHeight();
    return true;
}

} // namespace REELBOX
