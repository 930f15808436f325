// Picture size from a sequence parameter set, for the RB_VideoParams the tool passes.
#ifndef REELBOX_TOOLS_PICTURE_SIZE_H
#define REELBOX_TOOLS_PICTURE_SIZE_H

#include "codec/nal_units.h"

#include <cstddef>
#include <cstdint>

namespace REELBOX {

// `sps` is the NAL unit with its header, without start code. False if it cannot be read.
bool pictureSize(VideoCodec codec, const uint8_t *sps, size_t size, int *width, int *height);

} // namespace REELBOX

#endif
