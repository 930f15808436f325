// Streams in decode order (no B-frames) keep the exact bytes that earlier versions of the
// packager wrote: MP4 and index file digests, taken from the version before presentation
// times and composition offsets were supported. Only the clock fields (creation and
// modification times) are masked.
#include "mp4_layout.h"
#include "package_fixture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace REELBOX {
namespace test {
namespace {

uint64_t fnv1a(const Bytes &bytes)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// The MP4 with the creation and modification times of mvhd, tkhd and mdhd zeroed.
std::string mp4Digest(const std::string &path)
{
    const Mp4File file(path);
    Bytes bytes = file.bytes();
    std::vector<std::string> clocks = {"moov/mvhd"};
    for (const char *track : {"moov/trak:0", "moov/trak:1"}) {
        clocks.push_back(std::string(track) + "/tkhd");
        clocks.push_back(std::string(track) + "/mdia/mdhd");
    }
    for (const std::string &box : clocks) {
        const Box b = file.find(box);
        if (!b.found())
            continue;
        const size_t at = size_t(b.payload() - file.bytes().data()) + 4;
        std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 8), 0);
    }
    return hex(fnv1a(bytes));
}

// Frames of a committed stream with uneven gaps, unknown capture times, a refused frame
// and a clock that jumps far back.
int packUnevenClock(VideoCodec codec, const std::string &vector, const std::string &mp4,
                    const std::string &kix)
{
    RB_VideoParams params = {};
    params.width = 160;
    params.height = 120;
    params.frameRate = 25;
    RB_Package *package = RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(),
                                         codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264);
    if (!package)
        return -1;
    int64_t clock = 1700000000000;
    int refused = 0;
    int n = 0;
    for (const Bytes &unit : accessUnits(codec, vector)) {
        ++n;
        clock += n % 7 == 0 ? 55 : 40;
        if (n == 90)
            clock -= 60000;
        const int64_t timestamp = n % 11 == 0 ? 0 : clock;
        if (n == 33)
            refused += packFrame(package, RB_STREAM_VIDEO, Bytes{0, 0, 1, 0x41, 0x9A}, clock) == 0;
        refused += packFrame(package, RB_STREAM_VIDEO, unit, timestamp) == 1 ? 0 : 1;
    }
    RB_ClosePackage(package);
    return refused;
}

struct StableCase {
    const char *name;
    VideoCodec codec;
    std::string video;
    std::string audio;
    int audioCodec;
    bool unevenClock;
    const char *mp4Digest;
    const char *indexDigest;
};

class StableOutput : public ::testing::TestWithParam<StableCase>
{
protected:
    TempDir dir;
    std::string mp4 = dir.file("out.mp4");
    std::string kix = dir.file("out.kix");
};

TEST_P(StableOutput, KeepsTheBytesOfEarlierVersions)
{
    const StableCase &c = GetParam();
    if (c.unevenClock) {
        ASSERT_EQ(packUnevenClock(c.codec, c.video, mp4, kix), 1); // the one refused frame
    } else {
        ASSERT_EQ(packStream({c.codec, c.video, c.audio, c.audioCodec, true}, mp4, kix), 0);
    }
    EXPECT_EQ(mp4Digest(mp4), c.mp4Digest);
    EXPECT_EQ(hex(fnv1a(readAll(kix))), c.indexDigest);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, StableOutput,
    ::testing::Values(
        StableCase{"h264_alaw", VideoCodec::H264, "small.h264", "small.alaw", RB_AUDIO_ALAW, false,
                   "ee1b42d815558803", "08066f4f5813f64b"},
        StableCase{"h265_ulaw", VideoCodec::H265, "small.h265", "small.ulaw", RB_AUDIO_ULAW, false,
                   "5cb456e4b76269b2", "5b5575e05ef65e43"},
        StableCase{"h264_uneven_clock", VideoCodec::H264, "small.h264", "", 0, true,
                   "207d9ceabdfa3778", "d6cb3252eeb865d4"},
        StableCase{"h265_uneven_clock", VideoCodec::H265, "small.h265", "", 0, true,
                   "9f5e9f689f49b77f", "39144883dd3beb28"}),
    [](const ::testing::TestParamInfo<StableCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace REELBOX
