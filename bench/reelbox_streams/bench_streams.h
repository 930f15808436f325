#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace bench {

// One benchmark stream: H.264 from ffmpeg's test source at 25 fps, one key frame a second
// and a half, no B-frames.
struct StreamSpec
{
    const char* name;
    const char* file;
    int width;
    int height;
    int frames;
    const char* bitrate;
};

constexpr int kStreamFps = 25;

// 720p at 2 Mbit/s (bound by I/O) and CIF at 256 kbit/s (bound by the per-frame cost).
extern const StreamSpec kStreams[2];

// Makes the stream at path with ffmpeg; false when ffmpeg failed.
bool makeStream(const StreamSpec& streamSpec, const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path);

} // namespace bench
