// Test helpers around the packager: temporary folders, hand-made Annex-B frames and the
// committed test streams fed through the C interface.
#ifndef REELBOX_TESTS_PACKAGE_FIXTURE_H
#define REELBOX_TESTS_PACKAGE_FIXTURE_H

#include "access_units.h"
#include "reelbox.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace REELBOX {
namespace test {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the system's temporary directory, removed with its files.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string vectorPath(const std::string &name);

// NAL units joined, each behind 00 00 00 01.
Bytes annexB(const std::vector<Bytes> &nals);

// Packs one frame (from a copy, the buffer must be writable); returns the library's result.
int packFrame(RB_Package *package, int streamType, Bytes frame, int64_t timestamp);

struct StreamInput {
    VideoCodec codec = VideoCodec::H264;
    std::string video;       // file in the vectors folder
    std::string audio;       // "" for none
    int audioCodec = 0;      // RB_AUDIO_*
    bool withIndex = true;
};

// Access units of a committed stream, each as its own buffer.
std::vector<Bytes> accessUnits(VideoCodec codec, const std::string &vectorFile);

// Packs a committed stream at 25 fps (with 320-byte audio frames every 40 ms, interleaved
// by time) into mp4Path (and indexPath). Returns the number of frames refused. afterVideoFrame
// is called after each video frame with the number of video frames sent so far.
int packStream(const StreamInput &input, const std::string &mp4Path, const std::string &indexPath,
               const std::function<void(size_t)> &afterVideoFrame = {});

} // namespace test
} // namespace REELBOX

#endif
