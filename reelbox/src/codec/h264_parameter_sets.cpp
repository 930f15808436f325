/*
 * Parses an H.264 SPS far enough to get the frame number and picture order field lengths, the
 * field coding and the cropped picture size, and a PPS up to its bottom-field-order flag. Both
 * functions drop the one-byte header, unescape the rest and read it with BitReader. Fields that
 * are not needed are still read, so that later fields land at the right bit. An overrun or an
 * out-of-range size returns false and leaves *out untouched.
 */
#include "codec/h264_parameter_sets.h"

#include "codec/bit_reader.h"

#include <algorithm>
#include <vector>

namespace REELBOX {

namespace {

bool hasChromaFields(uint32_t profileIdc)
{
    // These profiles carry chroma format, bit depths and scaling matrices. For any other profile
    // the chroma format stays 1 (4:2:0).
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
        // Once next reaches zero, the rest of the list repeats last, so no more deltas are read.
        if (next != 0)
            next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

bool readH264Sps(const uint8_t *nal, size_t size, H264Sps *out)
{
    if (size < 4)
        return false;
    const std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    const uint32_t profileIdc = r.bits(8);
    r.skip(16); // constraint flags, level
    H264Sps f;
    f.id = r.ue();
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
            // There are eight lists, or twelve for 4:4:4. The first six are 4x4 with 16 entries
            // and the rest are 8x8 with 64.
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
                if (r.flag())
                    skipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    f.separateColourPlanes = separateColourPlanes;
    // The clamp keeps the length within 4..16 even when the value is damaged.
    f.log2MaxFrameNum = int(std::min<uint32_t>(r.ue(), 12)) + 4;
    f.picOrderCntType = r.ue();
    if (f.picOrderCntType == 0) {
        f.log2MaxPicOrderCntLsb = int(std::min<uint32_t>(r.ue(), 12)) + 4;
    } else if (f.picOrderCntType == 1) {
        r.flag();
        r.se();
        r.se();
        const uint32_t cycle = r.ue();
        // This bounds the loop of se reads below.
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
    f.frameMbsOnly = frameMbsOnly;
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
    // Example: 4:2:0 progressive with 68 map units and a bottom crop of 4 gives unitY 2, so the
    // height is 68*16 - 2*4 = 1080.
    const uint32_t chromaArrayType = separateColourPlanes ? 0 : chromaFormat;
    const uint32_t fieldFactor = frameMbsOnly ? 1 : 2;
    const uint32_t unitX = chromaArrayType == 1 || chromaArrayType == 2 ? 2 : 1;
    const uint32_t unitY = (chromaArrayType == 1 ? 2 : 1) * fieldFactor;
    const int64_t w = int64_t(widthMbs) * 16 - int64_t(unitX) * (crop[0] + crop[1]);
    const int64_t h = int64_t(heightMapUnits) * 16 * fieldFactor - int64_t(unitY) * (crop[2] + crop[3]);
    if (w <= 0 || h <= 0)
        return false;
    f.width = int(w);
    f.height = int(h);
    *out = f;
    return true;
}

bool readH264Pps(const uint8_t *nal, size_t size, H264Pps *out)
{
    if (size < 2)
        return false;
    const std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, size - 1);
    BitReader r(rbsp.data(), rbsp.size());
    H264Pps p;
    p.id = r.ue();
    p.spsId = r.ue();
    r.flag(); // entropy_coding_mode_flag
    p.bottomFieldOrderPresent = r.flag();
    // An overrun here means the ids were read from zero bits past the end.
    if (r.overrun())
        return false;
    *out = p;
    return true;
}

} // namespace REELBOX
