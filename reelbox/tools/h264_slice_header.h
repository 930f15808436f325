// The leading fields of H.264 slice headers, read with the parameter sets the stream sent
// before them: what tells pictures apart (frame_num, field and parity, IDR) and what orders
// them (the picture order count fields).
#ifndef REELBOX_TOOLS_H264_SLICE_HEADER_H
#define REELBOX_TOOLS_H264_SLICE_HEADER_H

#include "codec/h264_parameter_sets.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace REELBOX {

struct H264SliceHeader {
    bool idr = false;
    bool reference = false; // nal_ref_idc != 0
    uint32_t frameNum = 0;
    bool field = false; // field_pic_flag
    bool bottom = false;
    uint32_t orderCountType = 0;
    int log2MaxOrderCountLsb = 4;
    // pic_order_cnt_type 0 only.
    int64_t orderCountLsb = 0;
    int64_t deltaBottom = 0;
};

class H264SliceReader
{
public:
    // Takes an SPS or PPS (NAL header first); other units are ignored.
    void parameterSet(const uint8_t *nal, size_t size);
    // A slice NAL unit (header first); false when its parameter sets are unknown or the
    // header ends early.
    bool read(const uint8_t *nal, size_t size, H264SliceHeader *out) const;

private:
    std::map<uint32_t, H264Sps> m_sps;
    std::map<uint32_t, H264Pps> m_pps;
};

} // namespace REELBOX

#endif
