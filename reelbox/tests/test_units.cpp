// Internal units: start codes, the access-unit splitter and picture sizes of the tool, and
// the media-data limit of the writer.
#include "access_units.h"
#include "mp4_layout.h"
#include "mp4_writer.h"
#include "nal_units.h"
#include "package_fixture.h"
#include "picture_size.h"

#include <gtest/gtest.h>

namespace REELBOX {
namespace {

using test::Bytes;

struct StartCodeCase {
    Bytes data;
    size_t from;
    bool found;
    size_t at;
    size_t length;
};

class StartCodes : public ::testing::TestWithParam<StartCodeCase> {};

TEST_P(StartCodes, AreFoundWithTheirLength)
{
    const StartCodeCase &c = GetParam();
    size_t at = 99, length = 99;
    ASSERT_EQ(findStartCode(c.data.data(), c.data.size(), c.from, &at, &length), c.found);
    if (c.found) {
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(length, c.length);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartCodes,
    ::testing::Values(StartCodeCase{{0, 0, 0, 1, 0x65}, 0, true, 0, 4},
                      StartCodeCase{{0, 0, 1, 0x65}, 0, true, 0, 3},
                      StartCodeCase{{0x65, 0x11, 0, 0, 1, 0x41}, 1, true, 2, 3},
                      StartCodeCase{{0x65, 0, 0, 0, 1, 0x41}, 1, true, 1, 4},
                      // The zero before `from` belongs to the previous unit.
                      StartCodeCase{{0, 0, 0, 1}, 1, true, 1, 3},
                      StartCodeCase{{0x65, 0, 0, 2, 0, 1}, 0, false, 0, 0},
                      StartCodeCase{{0, 0}, 0, false, 0, 0},
                      StartCodeCase{{}, 0, false, 0, 0}));

struct VectorCase {
    VideoCodec codec;
    const char *file;
};

class VectorStreams : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorStreams, SplitIntoOnePicturePerAccessUnit)
{
    const VectorCase c = GetParam();
    const std::vector<Bytes> units = test::accessUnits(c.codec, c.file);
    ASSERT_EQ(units.size(), 250u);
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<NalSpan> nals = splitNalUnits(units[i].data(), units[i].size());
        int pictures = 0, keys = 0;
        for (const NalSpan &n : nals) {
            const int type = nal::type(c.codec, units[i][n.begin]);
            pictures += nal::isVcl(c.codec, type);
            keys += nal::isKey(c.codec, type);
        }
        EXPECT_EQ(pictures, 1);
        EXPECT_EQ(keys, i % 25 == 0 ? 1 : 0);
        // Key frames open with their parameter sets.
        EXPECT_EQ(nal::opensParameterSets(c.codec, units[i][4]), i % 25 == 0);
    }
}

TEST_P(VectorStreams, GivePictureSizeFromTheSps)
{
    const VectorCase c = GetParam();
    const Bytes first = test::accessUnits(c.codec, c.file).front();
    const std::vector<NalSpan> nals = splitNalUnits(first.data(), first.size());
    const int spsType = c.codec == VideoCodec::H264 ? nal::kH264Sps : nal::kH265Sps;
    for (const NalSpan &n : nals) {
        if (nal::type(c.codec, first[n.begin]) != spsType)
            continue;
        int w = 0, h = 0;
        ASSERT_TRUE(pictureSize(c.codec, &first[n.begin], n.end - n.begin, &w, &h));
        EXPECT_EQ(w, 160);
        EXPECT_EQ(h, 120);
        return;
    }
    FAIL() << "no SPS in the first access unit";
}

INSTANTIATE_TEST_SUITE_P(Vectors, VectorStreams,
                         ::testing::Values(VectorCase{VideoCodec::H264, "small.h264"},
                                           VectorCase{VideoCodec::H265, "small.h265"}));

TEST(AccessUnits, SecondSliceOfAPictureStaysInItsUnit)
{
    // Two slices of one picture (first_mb_in_slice 0, then non-zero), then a new picture.
    const Bytes stream = test::annexB({{0x67, 0x42}, {0x68, 0xCE}, {0x65, 0x88}, {0x65, 0x24},
                                       {0x41, 0x9A}, {0x41, 0x20}, {0x41, 0x9B}});
    const std::vector<ByteSpan> units = splitAccessUnits(VideoCodec::H264, stream.data(), stream.size());
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].end - units[0].begin, 4 * 6u);
    EXPECT_EQ(units[1].end - units[1].begin, 2 * 6u);
    EXPECT_EQ(units[2].end, stream.size());
}

TEST(Mp4Writer, RefusesSamplesBeyondTheMediaDataLimit)
{
    test::TempDir dir;
    const std::string mp4 = dir.file("limit.mp4");
    Mp4Writer::Settings s;
    s.hasAudio = true;
    s.mp4Path = mp4.c_str();
    s.codecs = RB_AUDIO_ALAW;
    std::unique_ptr<Mp4Writer> writer = Mp4Writer::create(s);
    ASSERT_TRUE(writer);
    // Room for the 8-byte header, two frames of 320 bytes and a little more.
    writer->setMediaDataLimit(8 + 640 + 10);
    Bytes frame(320, 0x55);
    RB_PackFrame f = {RB_STREAM_AUDIO, frame.data(), 320, 0, 0};
    EXPECT_EQ(writer->append(f), 1);
    EXPECT_EQ(writer->append(f), 1);
    EXPECT_EQ(writer->append(f), 0);
    f.size = 0;
    // An empty frame would fit the size, but its file offset (684) is past the limit.
    EXPECT_EQ(writer->append(f), 0);
    writer->close();

    const test::Mp4File file(mp4);
    EXPECT_EQ(test::be32(&file.bytes()[36]), 8u + 640u);
    uint32_t fixed = 0, count = 0;
    file.sampleSizes(0, &fixed, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(file.list(0, "stco"), (std::vector<uint32_t>{44, 364}));
}

} // namespace
} // namespace REELBOX
