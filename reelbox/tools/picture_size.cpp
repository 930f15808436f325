/*
 * Reads the picture width and height from an H.264 or H.265 SPS; the H.265 reader returns no
 * status, so a width that is not above zero is taken as its failure.
 */
#include "picture_size.h"

#include "codec/h264_parameter_sets.h"
#include "codec/h265_parameter_sets.h"

namespace REELBOX {

bool pictureSize(VideoCodec codec, const uint8_t *sps, size_t size, int *width, int *height)
{
    if (codec == VideoCodec::H264) {
        H264Sps f;
        if (!readH264Sps(sps, size, &f))
            return false;
        *width = f.width;
        *height = f.height;
        return true;
    }
    const H265Sps f = readH265Sps(sps, size);
    if (f.width <= 0)
        return false;
    *width = f.width;
    *height = f.height;
    return true;
}

} // namespace REELBOX
