// The HEVC decoder configuration record ("hvcC" payload) built from VPS, SPS and PPS NAL
// units: the units are stored as given, and the fields the record summarises are read from
// their syntax (profile-tier-level, chroma format, bit depths, VUI restrictions, tiles and
// wavefront use).
#ifndef REELBOX_HEVC_CONFIG_H
#define REELBOX_HEVC_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class BitReader;

class HevcConfig
{
public:
    // Stores a NAL unit (with its 2-byte header, without start code) and takes its fields.
    // Units other than VPS, SPS, PPS and SEI are ignored.
    void addNalUnit(const uint8_t *data, size_t size);
    // The record, or nothing when the VPS/SPS/PPS counts are outside 1-16/1-32/1-256.
    std::vector<uint8_t> record() const;

    struct ProfileTierLevel {
        uint8_t profileSpace = 0;
        uint8_t tier = 0;
        uint8_t profileIdc = 0;
        uint32_t compatibilityFlags = 0;
        uint64_t constraintFlags = 0; // 48 bits
        uint8_t levelIdc = 0;
    };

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
    // Picture size of the last SPS (conformance window applied), 0 before one was read.
    int pictureWidth() const { return m_width; }
    int pictureHeight() const { return m_height; }
    // Fields of the last SPS that slice headers depend on (picture order counts).
    uint32_t spsId() const { return m_spsId; }
    bool separateColourPlanes() const { return m_separateColourPlanes; }
    int log2MaxPicOrderCntLsb() const { return m_log2MaxPocLsb; }

private:
    struct NalArray {
        uint8_t type = 0;
        std::vector<std::vector<uint8_t>> units;
    };

    void parseVps(BitReader &r);
    void parseSps(BitReader &r);
    void parsePps(BitReader &r);
    void parseVui(BitReader &r, unsigned maxSubLayersMinus1);
    void mergeProfileTierLevel(BitReader &r, unsigned maxSubLayersMinus1);
    size_t count(uint8_t type) const;

    std::vector<NalArray> m_arrays;
    ProfileTierLevel m_ptl{0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFFFFFull, 0};
    uint32_t m_minSpatialSegmentation = 4097;
    uint8_t m_parallelismType = 0;
    uint8_t m_chromaFormat = 0;
    uint8_t m_bitDepthLumaMinus8 = 0;
    uint8_t m_bitDepthChromaMinus8 = 0;
    uint8_t m_temporalLayers = 0;
    bool m_temporalIdNested = false;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_spsId = 0;
    bool m_separateColourPlanes = false;
    int m_log2MaxPocLsb = 0;
};

} // namespace REELBOX

#endif
