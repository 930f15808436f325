// Picture size from a sequence parameter set, for the RB_VideoParams the tool passes.
#ifndef REELBOX_TOOLS_PICTURE_SIZE_H
#define REELBOX_TOOLS_PICTURE_SIZE_H

#include "nal_units.h"

#include <cstddef>
#include <cstdint>

namespace REELBOX {

// `sps` is the NAL unit with its header, without start code. False if it cannot be read.
bool pictureSize(VideoCodec codec, const uint8_t *sps, size_t size, int *width, int *height);

// The fields of an H.264 SPS that the picture size and the slice headers depend on.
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

// False if the SPS cannot be read.
bool readH264Sps(const uint8_t *sps, size_t size, H264Sps *out);

} // namespace REELBOX

#endif
