#include "codec/h265_parameter_sets.h"

#include "codec/bit_reader.h"

#include <algorithm>
#include <vector>

namespace REELBOX {

namespace {

// Limits of the syntax; larger values mean a damaged unit and stop its walk.
constexpr uint32_t kMaxShortTermRefPicSets = 64;
constexpr uint32_t kMaxDeltaPocs = 32;
constexpr uint32_t kMaxLongTermRefPics = 32;
constexpr uint32_t kMaxCpbCount = 32;

// Thrown out of a walk that meets a value outside the syntax; the fields taken so far stay.
struct StopWalk {};

void require(bool ok)
{
    if (!ok)
        throw StopWalk{};
}

void skipScalingListData(BitReader &r)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (!r.flag()) {
                r.ue(); // scaling_list_pred_matrix_id_delta
                continue;
            }
            const int coefNum = std::min(64, 1 << (4 + (sizeId << 1)));
            if (sizeId > 1)
                r.se(); // scaling_list_dc_coef_minus8
            for (int i = 0; i < coefNum; ++i)
                r.se(); // scaling_list_delta_coef
            require(!r.overrun());
        }
    }
}

// st_ref_pic_set(stRpsIdx); numDeltaPocs holds NumDeltaPocs of the sets read so far.
void skipShortTermRefPicSet(BitReader &r, uint32_t idx, std::vector<uint32_t> &numDeltaPocs)
{
    bool interPrediction = idx != 0 && r.flag();
    if (interPrediction) {
        // In the SPS the reference is always the set just before (delta_idx_minus1 absent).
        const uint32_t refIdx = idx - 1;
        r.flag(); // delta_rps_sign
        r.ue();   // abs_delta_rps_minus1
        uint32_t count = 0;
        for (uint32_t j = 0; j <= numDeltaPocs[refIdx]; ++j) {
            const bool usedByCurrPic = r.flag();
            const bool useDelta = usedByCurrPic || r.flag();
            if (useDelta)
                ++count;
        }
        require(count <= kMaxDeltaPocs);
        numDeltaPocs[idx] = count;
        return;
    }
    const uint32_t negative = r.ue();
    const uint32_t positive = r.ue();
    require(negative <= kMaxDeltaPocs && positive <= kMaxDeltaPocs &&
            negative + positive <= kMaxDeltaPocs);
    for (uint32_t i = 0; i < negative + positive; ++i) {
        r.ue();   // delta_poc_sX_minus1
        r.flag(); // used_by_curr_pic_sX_flag
    }
    numDeltaPocs[idx] = negative + positive;
}

void skipSubLayerHrd(BitReader &r, uint32_t cpbCnt, bool subPicParams)
{
    for (uint32_t i = 0; i <= cpbCnt; ++i) {
        r.ue(); // bit_rate_value_minus1
        r.ue(); // cpb_size_value_minus1
        if (subPicParams) {
            r.ue(); // cpb_size_du_value_minus1
            r.ue(); // bit_rate_du_value_minus1
        }
        r.flag(); // cbr_flag
    }
}

void skipHrdParameters(BitReader &r, bool commonInfPresent, unsigned maxSubLayersMinus1)
{
    bool nalHrd = false, vclHrd = false, subPicParams = false;
    if (commonInfPresent) {
        nalHrd = r.flag();
        vclHrd = r.flag();
        if (nalHrd || vclHrd) {
            subPicParams = r.flag();
            if (subPicParams)
                r.skip(8 + 5 + 1 + 5); // tick divisor, du delay length, in-sei flag, du length
            r.skip(4 + 4);             // bit_rate_scale, cpb_size_scale
            if (subPicParams)
                r.skip(4);             // cpb_size_du_scale
            r.skip(5 + 5 + 5);         // the three delay lengths
        }
    }
    for (unsigned i = 0; i <= maxSubLayersMinus1; ++i) {
        const bool fixedGeneral = r.flag();
        const bool fixedWithinCvs = fixedGeneral || r.flag();
        bool lowDelay = false;
        if (fixedWithinCvs)
            r.ue(); // elemental_duration_in_tc_minus1
        else
            lowDelay = r.flag();
        uint32_t cpbCnt = 0;
        if (!lowDelay)
            cpbCnt = r.ue();
        require(cpbCnt < kMaxCpbCount && !r.overrun());
        if (nalHrd)
            skipSubLayerHrd(r, cpbCnt, subPicParams);
        if (vclHrd)
            skipSubLayerHrd(r, cpbCnt, subPicParams);
    }
}


H265ProfileTierLevel readProfileTierLevel(BitReader &r)
{
    H265ProfileTierLevel p;
    p.profileSpace = uint8_t(r.bits(2));
    p.tier = uint8_t(r.bits(1));
    p.profileIdc = uint8_t(r.bits(5));
    p.compatibilityFlags = r.bits(32);
    p.constraintFlags = r.bits64(48);
    p.levelIdc = uint8_t(r.bits(8));
    require(!r.overrun());
    return p;
}

// Sub-layer profiles and levels are not summarised; step over them.
void skipSubLayerProfiles(BitReader &r, unsigned maxSubLayersMinus1)
{
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.flag();
        levelPresent[i] = r.flag();
    }
    if (maxSubLayersMinus1 > 0)
        r.skip(2 * (8 - maxSubLayersMinus1));
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            r.skip(88);
        if (levelPresent[i])
            r.skip(8);
    }
}

// Steps over the VUI up to its bitstream restriction.
void readVui(BitReader &r, unsigned maxSubLayersMinus1, H265Sps &sps)
{
    if (r.flag()) { // aspect_ratio_info_present_flag
        if (r.bits(8) == 255)
            r.skip(16 + 16); // sar_width, sar_height
    }
    if (r.flag()) // overscan_info_present_flag
        r.flag();
    if (r.flag()) { // video_signal_type_present_flag
        r.skip(3 + 1); // video_format, video_full_range_flag
        if (r.flag())  // colour_description_present_flag
            r.skip(8 + 8 + 8);
    }
    if (r.flag()) { // chroma_loc_info_present_flag
        r.ue();
        r.ue();
    }
    r.skip(1 + 1 + 1); // neutral_chroma, field_seq, frame_field_info_present
    if (r.flag()) {    // default_display_window_flag
        for (int i = 0; i < 4; ++i)
            r.ue();
    }
    if (r.flag()) { // vui_timing_info_present_flag
        r.skip(32 + 32); // num_units_in_tick, time_scale
        if (r.flag())    // vui_poc_proportional_to_timing_flag
            r.ue();
        if (r.flag())    // vui_hrd_parameters_present_flag
            skipHrdParameters(r, true, maxSubLayersMinus1);
    }
    if (r.flag()) { // bitstream_restriction_flag
        r.skip(1 + 1 + 1); // tiles_fixed, mvs_over_pic_boundaries, restricted_ref_pic_lists
        const uint32_t minSpatialSegmentation = r.ue();
        require(!r.overrun());
        sps.minSpatialSegmentation = minSpatialSegmentation;
        // max_bytes_per_pic_denom, max_bits_per_min_cu_denom and the motion vector
        // lengths follow; nothing here needs them.
    }
}

void readVps(BitReader &r, H265Vps &vps)
{
    r.skip(4 + 1 + 1 + 6); // id, base layer flags, max_layers_minus1
    vps.maxSubLayersMinus1 = r.bits(3);
    r.skip(1 + 16);        // temporal id nesting, reserved 0xffff
    vps.profile = readProfileTierLevel(r);
}

void readSps(BitReader &r, H265Sps &sps)
{
    r.skip(4); // sps_video_parameter_set_id
    const unsigned maxSubLayersMinus1 = r.bits(3);
    sps.maxSubLayersMinus1 = maxSubLayersMinus1;
    sps.temporalIdNested = r.flag();
    sps.profile = readProfileTierLevel(r);
    skipSubLayerProfiles(r, maxSubLayersMinus1);

    sps.id = r.ue();
    const uint32_t chromaFormat = r.ue();
    require(chromaFormat <= 3);
    sps.chromaFormat = uint8_t(chromaFormat);
    sps.separateColourPlanes = chromaFormat == 3 && r.flag();
    const uint32_t width = r.ue();  // pic_width_in_luma_samples
    const uint32_t height = r.ue(); // pic_height_in_luma_samples
    uint32_t crop[4] = {};          // conformance window: left, right, top, bottom
    if (r.flag()) {
        for (uint32_t &c : crop)
            c = r.ue();
    }
    // Window offsets count in chroma samples: 2 across for 4:2:0 and 4:2:2, 2 down for 4:2:0.
    const uint32_t unitX = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const uint32_t unitY = chromaFormat == 1 ? 2 : 1;
    const uint64_t cropX = (uint64_t(crop[0]) + crop[1]) * unitX;
    const uint64_t cropY = (uint64_t(crop[2]) + crop[3]) * unitY;
    require(!r.overrun() && width <= 65535 && height <= 65535 && cropX < width && cropY < height);
    sps.width = int(width - cropX);
    sps.height = int(height - cropY);
    const uint32_t lumaMinus8 = r.ue();
    const uint32_t chromaMinus8 = r.ue();
    require(lumaMinus8 <= 8 && chromaMinus8 <= 8);
    sps.bitDepths = H265BitDepths{uint8_t(lumaMinus8), uint8_t(chromaMinus8)};

    const uint32_t log2MaxPocLsbMinus4 = r.ue();
    require(log2MaxPocLsbMinus4 <= 12);
    sps.log2MaxPicOrderCntLsb = int(log2MaxPocLsbMinus4 + 4);
    const bool subLayerOrdering = r.flag();
    for (unsigned i = subLayerOrdering ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        r.ue(); // sps_max_dec_pic_buffering_minus1
        r.ue(); // sps_max_num_reorder_pics
        r.ue(); // sps_max_latency_increase_plus1
    }
    for (int i = 0; i < 6; ++i)
        r.ue(); // coding block, transform block sizes and hierarchy depths

    if (r.flag() && r.flag()) // scaling_list_enabled_flag, sps_scaling_list_data_present_flag
        skipScalingListData(r);
    r.flag(); // amp_enabled_flag
    r.flag(); // sample_adaptive_offset_enabled_flag
    if (r.flag()) { // pcm_enabled_flag
        r.skip(4 + 4); // pcm sample bit depths
        r.ue();        // log2_min_pcm_luma_coding_block_size_minus3
        r.ue();        // log2_diff_max_min_pcm_luma_coding_block_size
        r.flag();      // pcm_loop_filter_disabled_flag
    }

    const uint32_t numShortTermSets = r.ue();
    require(numShortTermSets <= kMaxShortTermRefPicSets && !r.overrun());
    std::vector<uint32_t> numDeltaPocs(numShortTermSets, 0);
    for (uint32_t i = 0; i < numShortTermSets; ++i) {
        skipShortTermRefPicSet(r, i, numDeltaPocs);
        require(!r.overrun());
    }
    if (r.flag()) { // long_term_ref_pics_present_flag
        const uint32_t numLongTerm = r.ue();
        require(numLongTerm <= kMaxLongTermRefPics);
        for (uint32_t i = 0; i < numLongTerm; ++i) {
            r.skip(log2MaxPocLsbMinus4 + 4); // lt_ref_pic_poc_lsb_sps
            r.flag();                        // used_by_curr_pic_lt_sps_flag
        }
    }
    r.flag(); // sps_temporal_mvp_enabled_flag
    r.flag(); // strong_intra_smoothing_enabled_flag
    if (r.flag()) // vui_parameters_present_flag
        readVui(r, maxSubLayersMinus1, sps);
}

void readPps(BitReader &r, H265Pps &pps)
{
    pps.id = r.ue();        // pps_pic_parameter_set_id
    pps.spsId = r.ue();     // pps_seq_parameter_set_id
    r.flag();               // dependent_slice_segments_enabled_flag
    pps.outputFlagPresent = r.flag();
    pps.extraSliceHeaderBits = int(r.bits(3));
    require(!r.overrun());
    pps.headerRead = true;
    r.skip(1 + 1);     // sign data hiding, cabac init present
    r.ue();            // num_ref_idx_l0_default_active_minus1
    r.ue();            // num_ref_idx_l1_default_active_minus1
    r.se();            // init_qp_minus26
    r.skip(1 + 1);     // constrained intra pred, transform skip
    if (r.flag())      // cu_qp_delta_enabled_flag
        r.ue();        // diff_cu_qp_delta_depth
    r.se();            // pps_cb_qp_offset
    r.se();            // pps_cr_qp_offset
    r.skip(1 + 1 + 1 + 1); // slice chroma qp offsets, weighted pred/bipred, transquant bypass
    pps.tiles = r.flag();
    pps.entropyCodingSync = r.flag();
    require(!r.overrun());
    pps.codingToolsRead = true;
}

// Runs one walk over the unit's RBSP; a walk stopped by StopWalk keeps what it filled.
template <typename Set, typename Walk>
Set readUnit(const uint8_t *nal, size_t size, Walk walk)
{
    Set set;
    if (size < 2)
        return set;
    const std::vector<uint8_t> rbsp = unescapeRbsp(nal + 2, size - 2);
    BitReader r(rbsp.data(), rbsp.size());
    try {
        walk(r, set);
    } catch (const StopWalk &) {
        // A damaged or oversized unit keeps what was read before the fault.
    }
    return set;
}

} // namespace

H265Vps readH265Vps(const uint8_t *nal, size_t size)
{
    return readUnit<H265Vps>(nal, size, readVps);
}

H265Sps readH265Sps(const uint8_t *nal, size_t size)
{
    return readUnit<H265Sps>(nal, size, readSps);
}

H265Pps readH265Pps(const uint8_t *nal, size_t size)
{
    return readUnit<H265Pps>(nal, size, readPps);
}

} // namespace REELBOX
