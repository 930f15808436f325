// What a reader hands back for one frame; the C interface copies it into the caller's request.
#pragma once

#include <cstdint>

namespace REELBOX {

enum StreamType { kVideoStream = 1, kAudioStream = 2 };

// Both readers size their frame buffers by the largest frame a file holds, up to this: far
// above any coded picture (an uncompressed 4K picture is 12 MiB); larger frames are not read.
constexpr uint32_t kSampleSizeLimit = 64u << 20;

struct FrameOutput
{
    const uint8_t *data = nullptr;
    int size = 0;
    int64_t timestamp = 0;
    int keyFrame = 0;
};

} // namespace REELBOX
