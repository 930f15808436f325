/*
 * Builds the benchmark H.264 streams by running the ffmpeg command-line tool, and loads whole
 * files into memory. kStreams describes the two streams, and makeStream turns one description into
 * an ffmpeg command.
 */
#include "bench_streams.h"

#include <cstdio>
#include <cstdlib>

namespace bench {

const StreamSpec kStreams[2] = {
    {"720p 2 Mbit/s", "bench_720p.h264", 1280, 720, 6000, "2M"},
    {"CIF 256 kbit/s", "bench_cif.h264", 352, 288, 30000, "256k"},
};

bool makeStream(const StreamSpec& s, const std::filesystem::path& path)
{
    char command[1024];
    // keyint=50 at 25 fps puts a key frame every 50 frames (2 seconds), and scenecut=0 stops extra
    // ones. The bitrate string sets the target, the maximum and the buffer size.
    std::snprintf(command, sizeof command,
                  "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=%d "
                  "-frames:v %d -pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v %s "
                  "-maxrate %s -bufsize %s -x264-params keyint=50:min-keyint=50:scenecut=0:bframes=0 "
                  "-f h264 '%s'",
                  s.width, s.height, kStreamFps, s.frames, s.bitrate, s.bitrate, s.bitrate,
                  path.string().c_str());
    std::printf("making %s ...\n", path.string().c_str());
    std::fflush(stdout);
    // True only when the shell reports that the command exited with status 0.
    return std::system(command) == 0;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f)
        return bytes;
    std::uint8_t buffer[65536];
    size_t n = 0;
    // A read error ends the loop just as end of file does, so the bytes read so far are returned.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

} // namespace bench
