// The fields of H.264 sequence and picture parameter sets that the packager and the tool
// need: picture size and what slice headers depend on.
#ifndef REELBOX_CODEC_H264_PARAMETER_SETS_H
#define REELBOX_CODEC_H264_PARAMETER_SETS_H

#include <cstddef>
#include <cstdint>

namespace REELBOX {

struct H264Sps {
    uint32_t id = 0;
    int width = 0;
    int height = 0;
    bool separateColourPlanes = false;
    int log2MaxFrameNum = 4;
    uint32_t picOrderCntType = 0;
    int log2MaxPicOrderCntLsb = 4;
    bool frameMbsOnly = true;
};

struct H264Pps {
    uint32_t id = 0;
    uint32_t spsId = 0;
    bool bottomFieldOrderPresent = false;
};

// `nal` is the unit with its header, without start code. False if it cannot be read.
bool readH264Sps(const uint8_t *nal, size_t size, H264Sps *out);
bool readH264Pps(const uint8_t *nal, size_t size, H264Pps *out);

} // namespace REELBOX

#endif
