/*
 * Shared packager test fixtures: a temporary directory removed on destruction, paths to stored
 * vectors, and helpers that split a stored elementary stream into access units. packStream drives
 * a recording through the C API from open to close, interleaving those units with raw audio chunks
 * by timestamp. It counts the frames the packager refused and calls an optional hook after each
 * video frame, so a test can act mid-recording.
 */
#include "package_fixture.h"

#include "mp4_layout.h"

#include <atomic>
#include <chrono>
#include <filesystem>

namespace REELBOX {
namespace test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // The shared counter keeps directory names distinct even when two TempDirs in one process get
    // the same clock tick.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir = fs::temp_directory_path() /
                         ("reelbox-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    m_path = dir.generic_string();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ignored);
}

std::string vectorPath(const std::string &name)
{
    // REELBOX_TEST_VECTORS is a preprocessor macro that must be defined when this file is
    // compiled.
    return std::string(REELBOX_TEST_VECTORS) + "/" + name;
}

Bytes annexB(const std::vector<Bytes> &nals)
{
    Bytes out;
    for (const Bytes &nal : nals) {
        // Each NAL gets a 4-byte start code, whatever it held before.
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

int packFrame(RB_Package *package, int streamType, Bytes frame, int64_t timestamp)
{
    RB_PackFrame f = {};
    f.streamType = streamType;
    // frame is taken by value, so data points into this function's own copy, which lives until
    // RB_PackageOneFrame returns.
    f.data = frame.data();
    f.size = int(frame.size());
    f.timestamp = timestamp;
    return RB_PackageOneFrame(package, &f);
}

std::vector<Bytes> accessUnits(VideoCodec codec, const std::string &vectorFile)
{
    const Bytes stream = readAll(vectorPath(vectorFile));
    std::vector<Bytes> units;
    for (const ByteSpan &span : splitAccessUnits(codec, stream.data(), stream.size())) {
        Bytes unit(stream.begin() + long(span.begin), stream.begin() + long(span.end));
        // A unit opening with 00 00 01 has 1 at index 2 and gets a zero in front; a unit already
        // starting 00 00 00 01 has 0 there and is left alone.
        if (unit.size() > 3 && unit[2] == 1)
            unit.insert(unit.begin(), 0); // the packager wants a 4-byte start code
        units.push_back(std::move(unit));
    }
    return units;
}

int packStream(const StreamInput &input, const std::string &mp4Path, const std::string &indexPath,
               const std::function<void(size_t)> &afterVideoFrame)
{
    const std::vector<Bytes> units = accessUnits(input.codec, input.video);
    const Bytes audio = input.audio.empty() ? Bytes{} : readAll(vectorPath(input.audio));
    RB_VideoParams params = {};
    params.width = 160;
    params.height = 120;
    params.frameRate = 25;
    const int codecs = (input.codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264) |
                       input.audioCodec;
    RB_Package *package = RB_OpenPackage(&params, 1, audio.empty() ? 0 : 1, mp4Path.c_str(),
                                         input.withIndex ? indexPath.c_str() : nullptr, codecs);
    if (!package)
        return -1;
    // Timestamps are in milliseconds from a fixed start, 40 ms apart for video, matching the 25
    // fps given to the packager.
    const int64_t start = 1700000000000;
    int refused = 0;
    size_t video = 0, audioAt = 0;
    while (video < units.size() || audioAt < audio.size()) {
        const int64_t videoTime = start + int64_t(video) * 40;
        // Each 320-byte audio chunk spans 40 ms, so chunk k is stamped start + 40k.
        const int64_t audioTime = start + int64_t(audioAt / 320) * 40;
        // Video goes first when its time is not later than the next audio chunk's, so on a tie
        // video precedes audio. Once either stream runs out, the other is drained.
        if (video < units.size() && (audioAt >= audio.size() || videoTime <= audioTime)) {
            refused += packFrame(package, RB_STREAM_VIDEO, units[video++], videoTime) == 1 ? 0 : 1;
            if (afterVideoFrame)
                afterVideoFrame(video);
        } else {
            // The last audio chunk may be shorter than 320 bytes.
            const size_t n = std::min<size_t>(320, audio.size() - audioAt);
            Bytes frame(audio.begin() + long(audioAt), audio.begin() + long(audioAt + n));
            audioAt += n;
            refused += packFrame(package, RB_STREAM_AUDIO, frame, audioTime) == 1 ? 0 : 1;
        }
    }
    // The result is the number of frames not accepted with 1; only a failed open returns -1, so 0
    // means every frame went in.
    RB_ClosePackage(package);
    return refused;
}

} // namespace test
} // namespace REELBOX
