// Running the media tools the tests check against (ffmpeg, ffprobe, GStreamer) and reading
// what they print.
#ifndef REELBOX_TESTS_MEDIA_TOOLS_H
#define REELBOX_TESTS_MEDIA_TOOLS_H

#include "package_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace REELBOX {
namespace test {

struct CommandResult {
    int status;
    std::string output; // stdout and stderr
};

CommandResult run(const std::string &command);

void writeAll(const std::string &path, const Bytes &bytes);

std::vector<std::string> lines(const std::string &text);

// "key=value" lines of ffprobe, one map per stream.
std::vector<std::map<std::string, std::string>> probeStreams(const std::string &path);

struct DecodedFrame {
    long long pts;
    std::string checksum;
};

// The frames of ffmpeg's decode in the order the decoder puts them out, with their
// presentation times as the file gives them; each picture at its own size.
std::vector<DecodedFrame> decodedFrames(const std::string &path);

std::vector<std::string> checksums(const std::vector<DecodedFrame> &frames);

} // namespace test
} // namespace REELBOX

#endif
