// The HEVC decoder configuration record ("hvcC" payload) built from VPS, SPS and PPS NAL
// units: the units are stored as given, and the fields the record summarises are merged
// from what the parameter-set readers take from them (profile-tier-level, chroma format,
// bit depths, VUI restrictions, tiles and wavefront use).
#ifndef REELBOX_HEVC_CONFIG_H
#define REELBOX_HEVC_CONFIG_H

#include "codec/h265_parameter_sets.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class HevcConfig
{
public:
    // Stores a NAL unit (with its 2-byte header, without start code) and takes its fields.
    // Units other than VPS, SPS, PPS and SEI are ignored.
    void addNalUnit(const uint8_t *data, size_t size);
    // The record, or nothing when the VPS/SPS/PPS counts are outside 1-16/1-32/1-256.
    std::vector<uint8_t> record() const;

    // Fields as the record will carry them (before the final adjustment of record()).
    uint8_t profileSpace() const { return m_ptl.profileSpace; }
    uint8_t tier() const { return m_ptl.tier; }
    uint8_t profileIdc() const { return m_ptl.profileIdc; }
    uint32_t compatibilityFlags() const { return m_ptl.compatibilityFlags; }
    uint64_t constraintFlags() const { return m_ptl.constraintFlags; }
    uint8_t levelIdc() const { return m_ptl.levelIdc; }
    uint32_t minSpatialSegmentation() const { return m_minSpatialSegmentation; }
    uint8_t parallelismType() const { return m_parallelismType; }
    uint8_t chromaFormat() const { return m_chromaFormat; }
    uint8_t bitDepthLumaMinus8() const { return m_bitDepthLumaMinus8; }
    uint8_t bitDepthChromaMinus8() const { return m_bitDepthChromaMinus8; }
    uint8_t temporalLayers() const { return m_temporalLayers; }
    bool temporalIdNested() const { return m_temporalIdNested; }

private:
    struct NalArray {
        uint8_t type = 0;
        std::vector<std::vector<uint8_t>> units;
    };

    void mergeVps(const H265Vps &vps);
    void mergeSps(const H265Sps &sps);
    void mergePps(const H265Pps &pps);
    void mergeProfileTierLevel(const H265ProfileTierLevel &p);
    void mergeSubLayers(unsigned maxSubLayersMinus1);
    size_t count(uint8_t type) const;

    std::vector<NalArray> m_arrays;
    H265ProfileTierLevel m_ptl{0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFFFFFull, 0};
    uint32_t m_minSpatialSegmentation = 4097;
    uint8_t m_parallelismType = 0;
    uint8_t m_chromaFormat = 0;
    uint8_t m_bitDepthLumaMinus8 = 0;
    uint8_t m_bitDepthChromaMinus8 = 0;
    uint8_t m_temporalLayers = 0;
    bool m_temporalIdNested = false;
};

} // namespace REELBOX

#endif
