/*
 * Builds an hvcC record from H.265 parameter-set and SEI NAL units. addNalUnit stores each
 * accepted unit in one array per NAL type, in order of first appearance. It merges what the VPS,
 * SPS and PPS readers return into the summary fields. record then writes those fields followed by
 * the arrays, reflecting every unit added before it is called.
 */
#include "boxes/hevc_config.h"

#include "boxes/box_builder.h"

#include <algorithm>

namespace REELBOX {

namespace {

// H.265 NAL unit types of VPS, SPS, PPS and prefix and suffix SEI.
constexpr uint8_t kVps = 32, kSps = 33, kPps = 34, kPrefixSei = 39, kSuffixSei = 40;

} // namespace

void HevcConfig::addNalUnit(const uint8_t *data, size_t size)
{
    // The 2-byte NAL header must be present, and the record stores each unit behind a 16-bit
    // length.
    if (size < 2 || size > 0xFFFF)
        return;
    // The type is bits 1-6 of the first header byte; e.g. 0x40 gives 32, a VPS.
    const uint8_t type = (data[0] >> 1) & 0x3F;
    if (type != kVps && type != kSps && type != kPps && type != kPrefixSei && type != kSuffixSei)
        return;

    auto array = std::find_if(m_arrays.begin(), m_arrays.end(),
                              [type](const NalArray &a) { return a.type == type; });
    if (array == m_arrays.end()) {
        m_arrays.push_back(NalArray{type, {}});
        array = m_arrays.end() - 1;
    }
    // Units are stored even when equal to one already held.
    array->units.emplace_back(data, data + size);

    if (type == kVps)
        mergeVps(readH265Vps(data, size));
    else if (type == kSps)
        mergeSps(readH265Sps(data, size));
    else if (type == kPps)
        mergePps(readH265Pps(data, size));
}

void HevcConfig::mergeProfileTierLevel(const H265ProfileTierLevel &p)
{
    m_ptl.profileSpace = p.profileSpace;
    // A higher tier brings its own level; at equal or lower tier the higher level wins. Example:
    // Main tier level 120 merged with High tier level 93 gives High tier, level 93.
    if (m_ptl.tier < p.tier)
        m_ptl.levelIdc = p.levelIdc;
    else
        m_ptl.levelIdc = std::max(m_ptl.levelIdc, p.levelIdc);
    m_ptl.tier = std::max(m_ptl.tier, p.tier);
    m_ptl.profileIdc = std::max(m_ptl.profileIdc, p.profileIdc);
    // The flags start as all ones and are ANDed, so only bits set in every merged
    // profile-tier-level remain.
    m_ptl.compatibilityFlags &= p.compatibilityFlags;
    m_ptl.constraintFlags &= p.constraintFlags;
}

void HevcConfig::mergeSubLayers(unsigned maxSubLayersMinus1)
{
    m_temporalLayers = uint8_t(std::max<unsigned>(m_temporalLayers, maxSubLayersMinus1 + 1));
}

void HevcConfig::mergeVps(const H265Vps &vps)
{
    mergeSubLayers(vps.maxSubLayersMinus1);
    if (vps.profile)
        mergeProfileTierLevel(*vps.profile);
}

void HevcConfig::mergeSps(const H265Sps &sps)
{
    mergeSubLayers(sps.maxSubLayersMinus1);
    // Overwritten by each SPS, so the last one added decides.
    m_temporalIdNested = sps.temporalIdNested;
    if (sps.profile)
        mergeProfileTierLevel(*sps.profile);
    if (sps.chromaFormat)
        m_chromaFormat = *sps.chromaFormat;
    if (sps.bitDepths) {
        m_bitDepthLumaMinus8 = sps.bitDepths->lumaMinus8;
        m_bitDepthChromaMinus8 = sps.bitDepths->chromaMinus8;
    }
    // The starting value 4097 is above the 12-bit field's range, so record can tell that no SPS
    // gave a value.
    if (sps.minSpatialSegmentation)
        m_minSpatialSegmentation = std::min(m_minSpatialSegmentation, *sps.minSpatialSegmentation);
}

void HevcConfig::mergePps(const H265Pps &pps)
{
    // A PPS whose coding tools were not read leaves the previous parallelism type.
    if (!pps.codingToolsRead)
        return;
    // Tiles with wavefront give 0, wavefront only gives 3, tiles only 2, neither 1; the last PPS
    // read decides.
    if (pps.tiles && pps.entropyCodingSync)
        m_parallelismType = 0;
    else if (pps.entropyCodingSync)
        m_parallelismType = 3;
    else if (pps.tiles)
        m_parallelismType = 2;
    else
        m_parallelismType = 1;
}

size_t HevcConfig::count(uint8_t type) const
{
    for (const NalArray &a : m_arrays) {
        if (a.type == type)
            return a.units.size();
    }
    return 0;
}

std::vector<uint8_t> HevcConfig::record() const
{
    const size_t vps = count(kVps), sps = count(kSps), pps = count(kPps);
    // Outside these ranges the record is empty.
    if (vps < 1 || vps > 16 || sps < 1 || sps > 32 || pps < 1 || pps > 256)
        return {};

    uint32_t minSpatialSegmentation = m_minSpatialSegmentation;
    uint8_t parallelismType = m_parallelismType;
    // A value of 4097 means no SPS gave one; then both segmentation and parallelism are written as
    // 0.
    if (minSpatialSegmentation > 4096) {
        minSpatialSegmentation = 0;
        parallelismType = 0;
    }

    BoxBuilder b;
    b.u8(1); // configurationVersion
    b.u8(uint32_t(m_ptl.profileSpace) << 6 | uint32_t(m_ptl.tier) << 5 | m_ptl.profileIdc);
    b.u32(m_ptl.compatibilityFlags);
    b.u48(m_ptl.constraintFlags);
    b.u8(m_ptl.levelIdc);
    // Four reserved one bits sit above the 12-bit min_spatial_segmentation_idc.
    b.u16(0xF000 | minSpatialSegmentation);
    b.u8(0xFC | parallelismType);
    b.u8(0xFC | m_chromaFormat);
    b.u8(0xF8 | m_bitDepthLumaMinus8);
    b.u8(0xF8 | m_bitDepthChromaMinus8);
    b.u16(0); // avgFrameRate
    const uint32_t constantFrameRate = 0, lengthSizeMinusOne = 3;
    // Constant frame rate 0, temporal layers masked to 3 bits, and 4-byte NAL lengths.
    b.u8(constantFrameRate << 6 | uint32_t(m_temporalLayers & 7) << 3 |
         uint32_t(m_temporalIdNested) << 2 | lengthSizeMinusOne);
    b.u8(uint32_t(m_arrays.size()));
    for (const NalArray &a : m_arrays) {
        // The array byte is the NAL type alone, with the completeness and reserved bits clear.
        b.u8(a.type); // array_completeness 0
        b.u16(uint32_t(a.units.size()));
        for (const std::vector<uint8_t> &unit : a.units) {
            b.u16(uint32_t(unit.size()));
            b.bytes(unit.data(), unit.size());
        }
    }
    return b.data();
}

} // namespace REELBOX
