/*
 * Reads the leading fields of H.264 slice headers using the SPS and PPS units handed in earlier.
 * parameterSet stores each readable set in a map by its id, replacing any earlier set with the
 * same id. read finds the PPS by the id in the slice header and the SPS through that PPS, so the
 * parameter sets must be passed in before the slices that use them.
 */
#include "h264_slice_header.h"

#include "codec/bit_reader.h"
#include "codec/nal_units.h"

#include <algorithm>
#include <vector>

namespace REELBOX {

namespace {

// Slice headers keep the fields needed here within their first bytes.
constexpr size_t kHeaderBytes = 64;

} // namespace

void H264SliceReader::parameterSet(const uint8_t *nal, size_t size)
{
    const int type = nal[0] & 0x1F;
    if (type == nal::kH264Sps) {
        H264Sps sps;
        if (readH264Sps(nal, size, &sps))
            m_sps[sps.id] = sps;
    } else if (type == nal::kH264Pps) {
        H264Pps pps;
        if (readH264Pps(nal, size, &pps))
            m_pps[pps.id] = pps;
    }
}

bool H264SliceReader::read(const uint8_t *nal, size_t size, H264SliceHeader *out) const
{
    if (size < 2)
        return false;
    H264SliceHeader h;
    h.idr = (nal[0] & 0x1F) == 5;
    h.reference = (nal[0] & 0x60) != 0;
    // Only up to kHeaderBytes after the one-byte NAL header are unescaped; a header that runs past
    // them makes the reader overrun, and read returns false.
    const std::vector<uint8_t> rbsp = unescapeRbsp(nal + 1, std::min(size - 1, kHeaderBytes));
    BitReader r(rbsp.data(), rbsp.size());
    r.ue(); // first_mb_in_slice
    r.ue(); // slice_type
    const auto pps = m_pps.find(r.ue());
    if (pps == m_pps.end())
        return false;
    const auto sps = m_sps.find(pps->second.spsId);
    if (sps == m_sps.end())
        return false;
    const H264Sps &s = sps->second;
    if (s.separateColourPlanes)
        r.skip(2);
    h.frameNum = r.bits(s.log2MaxFrameNum);
    if (!s.frameMbsOnly) {
        h.field = r.flag();
        // bottom_field_flag is present only when field_pic_flag is set, so frames keep bottom
        // false.
        h.bottom = h.field && r.flag();
    }
    if (h.idr)
        r.ue(); // idr_pic_id
    h.orderCountType = s.picOrderCntType;
    h.log2MaxOrderCountLsb = s.log2MaxPicOrderCntLsb;
    if (s.picOrderCntType == 0) {
        h.orderCountLsb = r.bits(s.log2MaxPicOrderCntLsb);
        h.deltaBottom = pps->second.bottomFieldOrderPresent && !h.field ? r.se() : 0;
    }
    if (r.overrun())
        return false;
    *out = h;
    return true;
}

} // namespace REELBOX
