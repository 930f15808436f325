// The HEVC decoder configuration record: fields read from crafted VPS/SPS/PPS that walk
// every part of the syntax the SPS can carry in front of the VUI.
#include "bit_writer.h"
#include "boxes/hevc_config.h"
#include "codec/h265_parameter_sets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace REELBOX {
namespace {

using test::BitWriter;

// Values that writePtl puts into profile_tier_level. The defaults are the tier, profile, flags and
// level that ReadsEveryFieldThroughTheWholeSps expects back.
struct Ptl {
    int tier = 1;
    int profileIdc = 2;
    uint32_t compatibility = 0x00000001; // forces an emulation-prevention byte
    uint64_t constraints = 0x900000000000ull;
    int level = 123;
};

// Both present flags are set for each sub-layer, so every sub-layer profile and level block
// follows and a reader has to step over all of them.
void writePtl(BitWriter &w, const Ptl &p, unsigned maxSubLayersMinus1)
{
    w.bits(2, 0);
    w.bits(1, p.tier);
    w.bits(5, p.profileIdc);
    w.bits(32, p.compatibility);
    w.bits(48, p.constraints);
    w.bits(8, p.level);
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        w.flag(true); // sub_layer_profile_present_flag
        w.flag(true); // sub_layer_level_present_flag
    }
    // The flag pairs are padded to eight entries with reserved zero bits. For maxSubLayersMinus1 =
    // 1 that is 2 * (8 - 1) = 14 bits; with no sub-layers there is no padding.
    if (maxSubLayersMinus1 > 0)
        w.bits(2 * (8 - maxSubLayersMinus1), 0);
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        // 88 bits is the width of the general part (2 + 1 + 5 + 32 + 48), so each sub-layer
        // profile is as long as the general one.
        w.bits(88, 0x5A5A5A5A5A5Aull); // sub-layer profile
        w.bits(8, 0x2A);               // sub-layer level
    }
}

// A VPS with one sub-layer beyond the base. Header 0x40 0x01 gives NAL type 32, and only the
// fields up to profile_tier_level are meaningful.
std::vector<uint8_t> makeVps(const Ptl &p)
{
    BitWriter w;
    w.bits(4, 0);
    w.bits(2, 3); // base layer flags
    w.bits(6, 0);
    w.bits(3, 1); // vps_max_sub_layers_minus1
    w.flag(true);
    w.bits(16, 0xFFFF);
    writePtl(w, p, 1);
    w.bits(8, 0xA5); // rest of the VPS, not read
    return w.nalUnit({0x40, 0x01});
}

// Switches for makeSps. The defaults give three short-term sets and a bitstream restriction with
// min_spatial_segmentation_idc 200.
struct SpsShape {
    unsigned shortTermSets = 3;
    uint32_t minSpatialSegmentation = 200;
    bool bitstreamRestriction = true;
};

// Explicit and predicted lists alternate, with an explicit list wherever sizeId + matrixId is
// even. For example, sizeId 0 uses matrices 0, 2 and 4, and sizeId 3 uses only matrix 3.
void writeScalingListData(BitWriter &w)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            const bool explicitList = (sizeId + matrixId) % 2 == 0;
            w.flag(explicitList);
            if (!explicitList) {
                // With a prediction flag of 0 and a delta of 0, the list refers to the default and
                // no coefficients follow.
                w.ue(0);
                continue;
            }
            // sizeId 0 gives 16 coefficients; every larger size gives 64, since 1 << 6 is 64 and
            // the cap holds sizeId 2 and 3 at 64.
            const int coefNum = std::min(64, 1 << (4 + (sizeId << 1)));
            // Only sizeId 2 and 3 carry a DC value, written before the coefficients.
            if (sizeId > 1)
                w.se(-3);
            for (int i = 0; i < coefNum; ++i)
                w.se(i % 5 - 2);
        }
    }
}

// The HRD has common info, NAL parameters only and no sub-picture parameters. Every fixed-rate and
// low-delay flag is cleared for each of the maxSubLayersMinus1 + 1 sub-layers, so cpb_cnt_minus1
// and the sub-layer entries are present.
void writeHrd(BitWriter &w, unsigned maxSubLayersMinus1)
{
    w.flag(true);  // nal_hrd_parameters_present_flag
    w.flag(false); // vcl_hrd_parameters_present_flag
    w.flag(false); // sub_pic_hrd_params_present_flag
    w.bits(4, 2);
    w.bits(4, 3);
    w.bits(5, 23);
    w.bits(5, 23);
    w.bits(5, 23);
    for (unsigned i = 0; i <= maxSubLayersMinus1; ++i) {
        w.flag(false); // fixed_pic_rate_general_flag
        w.flag(false); // fixed_pic_rate_within_cvs_flag
        w.flag(false); // low_delay_hrd_flag
        w.ue(1);       // cpb_cnt_minus1
        // Two CPB entries, matching cpb_cnt_minus1 = 1. Without sub-picture parameters, each entry
        // is only a bit rate, a CPB size and cbr_flag.
        for (int k = 0; k < 2; ++k) {
            w.ue(1000 + k);
            w.ue(2000 + k);
            w.flag(k == 1);
        }
    }
}

// The SPS (header 0x42 0x01, NAL type 33) passes through scaling lists, PCM, both kinds of
// reference sets, and VUI with timing and HRD. The fields behind them are read correctly only if
// each of those parts is stepped over bit-exactly.
std::vector<uint8_t> makeSps(const Ptl &p, const SpsShape &shape)
{
    // One sub-layer beyond the base, which the config reports as two temporal layers.
    const unsigned maxSub = 1;
    BitWriter w;
    w.bits(4, 0);
    w.bits(3, maxSub);
    w.flag(true); // sps_temporal_id_nesting_flag
    writePtl(w, p, maxSub);
    w.ue(0);    // sps id
    w.ue(1);    // 4:2:0
    w.ue(1920);
    w.ue(1088);
    w.flag(true); // conformance window
    w.ue(0);
    w.ue(0);
    w.ue(0);
    // A bottom offset of 4 in 4:2:0 chroma units crops 8 rows, so the 1088 coded rows become the
    // 1080 the test reads back.
    w.ue(4);
    w.ue(2); // 10-bit luma
    w.ue(2); // 10-bit chroma
    // 4 + 4 = 8 bits for each POC LSB field, which the long-term entries below depend on.
    w.ue(4); // log2_max_pic_order_cnt_lsb_minus4
    w.flag(true);
    for (unsigned i = 0; i <= maxSub; ++i) {
        w.ue(4);
        w.ue(2);
        w.ue(0);
    }
    w.ue(0);
    w.ue(3);
    w.ue(0);
    w.ue(3);
    w.ue(1);
    w.ue(1);
    w.flag(true); // scaling_list_enabled_flag
    w.flag(true); // sps_scaling_list_data_present_flag
    writeScalingListData(w);
    w.flag(true); // amp
    w.flag(true); // sao
    w.flag(true); // pcm
    w.bits(4, 7);
    w.bits(4, 7);
    w.ue(0);
    w.ue(1);
    w.flag(false);

    w.ue(shape.shortTermSets);
    for (unsigned i = 0; i < shape.shortTermSets; ++i) {
        // Set 0 has no prediction flag. For later sets, a false flag means the set is coded
        // explicitly.
        if (i != 0)
            w.flag(i == 1); // set 1 is predicted from set 0
        if (i == 1) {
            w.flag(true); // delta_rps_sign
            w.ue(0);      // abs_delta_rps_minus1
            // Set 0 has three pictures: four flags, the unused ones followed by use_delta.
            for (int j = 0; j <= 3; ++j) {
                const bool used = j % 2 == 0;
                w.flag(used);
                if (!used)
                    w.flag(j == 1);
            }
            continue;
        }
        w.ue(2); // negative pictures
        w.ue(1); // positive pictures
        for (int j = 0; j < 3; ++j) {
            w.ue(j);
            w.flag(true);
        }
    }
    w.flag(true); // long_term_ref_pics_present_flag
    w.ue(2);
    for (int i = 0; i < 2; ++i) {
        w.bits(8, 0x10 + i); // lt_ref_pic_poc_lsb_sps: log2_max_poc_lsb = 8 bits
        w.flag(true);
    }
    w.flag(true); // sps_temporal_mvp_enabled_flag
    w.flag(true); // strong_intra_smoothing_enabled_flag

    w.flag(true); // vui_parameters_present_flag
    w.flag(true); // aspect_ratio_info_present_flag
    // aspect_ratio_idc 255 means an explicit SAR, here 4:3 from the two 16-bit fields.
    w.bits(8, 255);
    w.bits(16, 4);
    w.bits(16, 3);
    w.flag(false); // overscan
    w.flag(true);  // video_signal_type_present_flag
    w.bits(3, 5);
    w.flag(false);
    w.flag(true);
    w.bits(24, 0x010101);
    w.flag(false); // chroma_loc_info_present_flag
    w.bits(3, 0);
    w.flag(false); // default_display_window_flag
    w.flag(true);  // vui_timing_info_present_flag
    w.bits(32, 1001);
    w.bits(32, 60000);
    // vui_poc_proportional_to_timing_flag is off, so no tick count follows.
    w.flag(false);
    w.flag(true); // vui_hrd_parameters_present_flag
    writeHrd(w, maxSub);
    w.flag(shape.bitstreamRestriction);
    if (shape.bitstreamRestriction) {
        // Three restriction flags, then min_spatial_segmentation_idc, the byte and bit
        // denominators and the two log2 motion-vector lengths.
        w.bits(3, 0);
        w.ue(shape.minSpatialSegmentation);
        w.ue(2);
        w.ue(1);
        w.ue(15);
        w.ue(15);
    }
    w.flag(false); // sps_extension_present_flag
    return w.nalUnit({0x42, 0x01});
}

// The PPS (header 0x44 0x01, NAL type 34) runs up to the tiles and entropy-sync flags, the two
// flags the parallelism type follows.
std::vector<uint8_t> makePps(bool tiles, bool entropySync)
{
    BitWriter w;
    w.ue(0);
    w.ue(0);
    w.bits(5, 0);
    w.bits(2, 0);
    w.ue(0);
    w.ue(0);
    w.se(-4);
    w.bits(2, 0);
    w.flag(true); // cu_qp_delta_enabled_flag
    // diff_cu_qp_delta_depth is present because cu_qp_delta_enabled_flag is set; the Cb and Cr QP
    // offsets follow it.
    w.ue(1);
    w.se(1);
    w.se(-1);
    w.bits(4, 0);
    w.flag(tiles);
    w.flag(entropySync);
    w.bits(8, 0x5A); // remainder, not read
    return w.nalUnit({0x44, 0x01});
}

// Looks for 00 00 03 anywhere in the unit; a unit shorter than three bytes gives false.
bool hasEmulationPrevention(const std::vector<uint8_t> &nal)
{
    for (size_t i = 2; i < nal.size(); ++i) {
        if (nal[i - 2] == 0 && nal[i - 1] == 0 && nal[i] == 3)
            return true;
    }
    return false;
}

TEST(HevcConfig, ReadsEveryFieldThroughTheWholeSps)
{
    const Ptl ptl;
    const std::vector<uint8_t> sps = makeSps(ptl, SpsShape{});
    // Ensures the SPS holds the escape caused by Ptl::compatibility, so the config has to read
    // through it.
    ASSERT_TRUE(hasEmulationPrevention(sps));

    HevcConfig config;
    config.addNalUnit(makeVps(ptl).data(), makeVps(ptl).size());
    config.addNalUnit(sps.data(), sps.size());
    const std::vector<uint8_t> pps = makePps(false, false);
    config.addNalUnit(pps.data(), pps.size());

    EXPECT_EQ(config.tier(), 1);
    EXPECT_EQ(config.profileIdc(), 2);
    EXPECT_EQ(config.compatibilityFlags(), 0x00000001u);
    EXPECT_EQ(config.constraintFlags(), 0x900000000000ull);
    EXPECT_EQ(config.levelIdc(), 123);
    EXPECT_EQ(config.chromaFormat(), 1);
    EXPECT_EQ(config.bitDepthLumaMinus8(), 2);
    EXPECT_EQ(config.bitDepthChromaMinus8(), 2);
    EXPECT_EQ(config.temporalLayers(), 2);
    EXPECT_TRUE(config.temporalIdNested());
    // Width and height come from a separate parse of the same SPS.
    const H265Sps fields = readH265Sps(sps.data(), sps.size());
    EXPECT_EQ(fields.width, 1920);
    EXPECT_EQ(fields.height, 1080);
    // Reached only when scaling lists, PCM, reference picture sets, long-term pictures and
    // the HRD were all stepped over bit-exactly.
    EXPECT_EQ(config.minSpatialSegmentation(), 200u);
    EXPECT_EQ(config.parallelismType(), 1);

    // Byte 1 is tier << 5 | profile. Bytes 13-14 hold four reserved bits and the 12-bit
    // segmentation value, and bytes 15-18 put reserved bits over the parallelism type, chroma
    // format and both bit depths.
    const std::vector<uint8_t> record = config.record();
    ASSERT_GE(record.size(), 23u);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 0x20 | 2);
    EXPECT_EQ(record[12], 123);
    EXPECT_EQ(record[13], 0xF0);
    EXPECT_EQ(record[14], 200);
    EXPECT_EQ(record[15], 0xFC | 1);
    EXPECT_EQ(record[16], 0xFC | 1);
    EXPECT_EQ(record[17], 0xF8 | 2);
    EXPECT_EQ(record[18], 0xF8 | 2);
    // 2 << 3 is two temporal layers, 1 << 2 is the nesting flag, and 3 means a NAL length size of
    // 3 + 1 = 4 bytes. The top two bits, the constant frame rate, are zero.
    EXPECT_EQ(record[21], 2 << 3 | 1 << 2 | 3);
    EXPECT_EQ(record[22], 3); // VPS, SPS and PPS arrays
    // The SPS array holds the unit verbatim, escapes included.
    size_t at = 23;
    // Skips the VPS array: one byte for the NAL type, two for the unit count and two for the unit
    // length, then the unit itself.
    at += 3 + 2 + makeVps(ptl).size();
    EXPECT_EQ(record[at], 33);
    // Bytes at + 1 and at + 2 hold the unit count; at + 3 and at + 4 hold the SPS length.
    EXPECT_EQ(record[at + 3] << 8 | record[at + 4], int(sps.size()));
    EXPECT_TRUE(std::equal(sps.begin(), sps.end(), record.begin() + long(at) + 5));
}

TEST(HevcConfig, TooManyShortTermSetsStopThatSpsButKeepItStored)
{
    const Ptl ptl;
    SpsShape shape;
    shape.shortTermSets = 65;
    const std::vector<uint8_t> vps = makeVps(ptl), sps = makeSps(ptl, shape),
                               pps = makePps(true, false);
    HevcConfig config;
    config.addNalUnit(vps.data(), vps.size());
    config.addNalUnit(sps.data(), sps.size());
    config.addNalUnit(pps.data(), pps.size());
    EXPECT_EQ(config.bitDepthLumaMinus8(), 2); // taken before the sets
    // 4097 is also what an empty config reports (see IgnoresOtherUnitsAndTruncatedOnes), so this
    // SPS's restriction was never reached.
    EXPECT_EQ(config.minSpatialSegmentation(), 4097u);
    EXPECT_EQ(config.parallelismType(), 2);
    const std::vector<uint8_t> record = config.record();
    ASSERT_GE(record.size(), 23u);
    // No restriction seen: the value becomes 0 and takes the parallelism type with it.
    EXPECT_EQ(record[13], 0xF0);
    EXPECT_EQ(record[14], 0);
    EXPECT_EQ(record[15], 0xFC);
    EXPECT_EQ(record[22], 3);
}

struct ParallelismCase {
    bool tiles;
    bool entropySync;
    int expected;
};

class HevcParallelism : public ::testing::TestWithParam<ParallelismCase> {};

TEST_P(HevcParallelism, FollowsTilesAndWavefronts)
{
    const ParallelismCase c = GetParam();
    const std::vector<uint8_t> pps = makePps(c.tiles, c.entropySync);
    HevcConfig config;
    // Only a PPS is given; no VPS or SPS is needed for the parallelism type.
    config.addNalUnit(pps.data(), pps.size());
    EXPECT_EQ(config.parallelismType(), c.expected);
}

// Neither flag gives 1, tiles alone give 2, entropy sync alone gives 3, and both give 0.
INSTANTIATE_TEST_SUITE_P(Pps, HevcParallelism,
                         ::testing::Values(ParallelismCase{false, false, 1},
                                           ParallelismCase{true, false, 2},
                                           ParallelismCase{false, true, 3},
                                           ParallelismCase{true, true, 0}));

// The later, higher tier wins tier, profile and level together, even though its level of 90 is
// below 150.
TEST(HevcConfig, MergesProfileTierLevelAcrossUnits)
{
    Ptl main;
    main.tier = 0;
    main.profileIdc = 1;
    main.level = 150;
    main.compatibility = 0x60000000;
    Ptl high;
    high.tier = 1;
    high.profileIdc = 2;
    high.level = 90;
    high.compatibility = 0x20000000;
    const std::vector<uint8_t> first = makeVps(main), second = makeVps(high);
    HevcConfig config;
    config.addNalUnit(first.data(), first.size());
    config.addNalUnit(second.data(), second.size());
    EXPECT_EQ(config.tier(), 1);
    EXPECT_EQ(config.levelIdc(), 90); // a higher tier brings its own level
    EXPECT_EQ(config.profileIdc(), 2);
    // 0x20000000 is the only flag set in both masks.
    EXPECT_EQ(config.compatibilityFlags(), 0x20000000u);
}

TEST(HevcConfig, RecordNeedsEveryParameterSetKind)
{
    const Ptl ptl;
    const std::vector<uint8_t> sps = makeSps(ptl, SpsShape{}), pps = makePps(false, false);
    HevcConfig config;
    config.addNalUnit(sps.data(), sps.size());
    config.addNalUnit(pps.data(), pps.size());
    // Without a VPS no record is produced, even though the SPS and PPS are present.
    EXPECT_TRUE(config.record().empty());
}

TEST(HevcConfig, IgnoresOtherUnitsAndTruncatedOnes)
{
    // Header 0x26 0x01 gives NAL type 19, a slice, which the config has to skip.
    const uint8_t slice[] = {0x26, 0x01, 0xAF, 0x00};
    const uint8_t truncatedSps[] = {0x42, 0x01, 0x01};
    HevcConfig config;
    config.addNalUnit(slice, sizeof slice);
    config.addNalUnit(truncatedSps, sizeof truncatedSps);
    EXPECT_EQ(config.chromaFormat(), 0);
    // Nothing was taken: chroma format stays 0 and the segmentation value stays 4097.
    EXPECT_EQ(config.minSpatialSegmentation(), 4097u);
}

} // namespace
} // namespace REELBOX

namespace REELBOX {
namespace {

// Damaged parameter sets, as a faulty camera could send them: every walk ends inside the
// unit's bytes (checked by the sanitizer build) and the record stays well-formed.
TEST(HevcConfig, SurvivesDamagedUnits)
{
    const Ptl ptl;
    const std::vector<std::vector<uint8_t>> originals = {makeVps(ptl), makeSps(ptl, SpsShape{}),
                                                         makePps(true, true)};
    // A fixed seed makes every run flip and cut the same bits, so a failure repeats.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Keeps the top 24 bits, because the low bits of this generator repeat with short periods.
        return seed >> 8;
    };
    for (int round = 0; round < 3000; ++round) {
        HevcConfig config;
        for (const std::vector<uint8_t> &original : originals) {
            std::vector<uint8_t> unit = original;
            const int flips = 1 + int(next() % 6);
            for (int i = 0; i < flips; ++i)
                unit[2 + next() % (unit.size() - 2)] ^= uint8_t(1u << (next() % 8));
            // Keeps between 2 bytes and the full size; for example, a 10-byte unit becomes 2 +
            // (0..8) bytes.
            unit.resize(2 + next() % (unit.size() - 1));
            config.addNalUnit(unit.data(), unit.size());
        }
        const std::vector<uint8_t> record = config.record();
        // However the input was damaged, any record produced starts with version 1 and holds three
        // arrays.
        ASSERT_TRUE(record.empty() || (record[0] == 1 && record[22] == 3));
        // The chroma format and bit depth must stay in range whatever bits were flipped.
        ASSERT_LE(config.chromaFormat(), 3);
        ASSERT_LE(config.bitDepthLumaMinus8(), 8);
    }
}

} // namespace
} // namespace REELBOX
