// A recording that reaches the media-data limit: the frame is refused, the package says it
// is full (and only then), and the file closes valid with every frame stored before. The
// limit is lowered through the handle, so the test writes kilobytes instead of 4 GiB.
#include "api/package_handle.h"
#include "reader_test_support.h"
#include "reelbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace rbtest;

namespace {

const Bytes kSps{0x67, 0x42, 0xC0, 0x0D, 0xAA};
const Bytes kPps{0x68, 0xCE, 0x3C, 0x80};

enum class Frame { Video, BigVideo, NoStartCode, Audio, Null };

struct Step
{
    Frame frame;
    int stored;   // what RB_PackageOneFrame returns
    int full;     // what RB_PackageIsFull says after it
};

int pack(RB_Package *package, Frame kind)
{
    Bytes data;
    int stream = RB_STREAM_VIDEO;
    switch (kind) {
    case Frame::Video:
        data = annexB({Bytes(200, 0x41)});
        break;
    case Frame::BigVideo:
        data = annexB({Bytes(2000, 0x41)});
        break;
    case Frame::NoStartCode:
        data = Bytes(200, 0x41);
        break;
    case Frame::Audio:
        data = Bytes(320, 0x55);
        stream = RB_STREAM_AUDIO;
        break;
    case Frame::Null:
        return RB_PackageOneFrame(package, nullptr);
    }
    RB_PackFrame f = {stream, data.data(), int(data.size()), 0, 0};
    return RB_PackageOneFrame(package, &f);
}

TEST(FileFull, TellsAFullFileFromABadFrame)
{
    const std::string mp4 = tempPath("full.mp4");
    RB_VideoParams params = {160, 120, 25.0f, int(kSps.size()), int(kPps.size()), kSps.data(), kPps.data()};
    RB_Package *package = RB_OpenPackage(&params, 1, 1, mp4.c_str(), nullptr,
                                         RB_VIDEO_H264 | RB_AUDIO_ALAW);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(RB_PackageIsFull(package), 0);
    // Room for the media-data header, three small video frames, one audio frame and a
    // little more; a big frame never fits.
    package->writer->setMediaDataLimit(8 + 3 * 204 + 320 + 100);
    const Step steps[] = {
        {Frame::Video, 1, 0},       {Frame::NoStartCode, 0, 0}, {Frame::BigVideo, 0, 1},
        {Frame::Video, 1, 0},       {Frame::BigVideo, 0, 1},    {Frame::Null, 0, 0},
        {Frame::Audio, 1, 0},       {Frame::Video, 1, 0},       {Frame::Video, 0, 1},
        {Frame::NoStartCode, 0, 0}, {Frame::Audio, 0, 1},
    };
    int step = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(pack(package, s.frame), s.stored) << "step " << step;
        EXPECT_EQ(RB_PackageIsFull(package), s.full) << "step " << step;
        ++step;
    }
    RB_ClosePackage(package);
    EXPECT_EQ(RB_PackageIsFull(nullptr), 0);

    RB_MediaInfo info;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4.c_str(), &info, 0);
    ASSERT_NE(unpacker, nullptr);
    EXPECT_EQ(info.videoFrames, 3);
    EXPECT_EQ(info.audioFrames, 1);
    for (int n = 1; n <= 3; ++n) {
        RB_FrameRequest r = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        EXPECT_EQ(RB_UnpkgOneFrame(unpacker, &r), 1) << "frame " << n;
    }
    RB_CloseUnpkg(unpacker);
}

} // namespace
