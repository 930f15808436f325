// Internal units: start codes, the access-unit splitter and picture sizes of the tool, and
// the media-data limit of the writer.
#include "access_units.h"
#include "mp4_layout.h"
#include "boxes/output_file.h"
#include "mp4/mp4_writer.h"
#include "codec/nal_units.h"
#include "field_stream.h"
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

// The wide search against the obvious byte-by-byte one: buffers of lengths around the block
// sizes, with zeros, zero pairs (00 00 03) and start codes strewn in, searched from every
// position.
TEST(StartCodes, AreFoundLikeAByteByByteSearchInLongBuffers)
{
    auto reference = [](const Bytes &d, size_t from, size_t *at, size_t *length) {
        for (size_t i = from; i + 2 < d.size(); ++i) {
            if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
                const bool four = i > from && d[i - 1] == 0;
                *at = four ? i - 1 : i;
                *length = four ? 4 : 3;
                return true;
            }
        }
        return false;
    };
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (size_t size : {2u, 31u, 32u, 33u, 34u, 64u, 65u, 127u, 128u, 129u, 130u, 131u, 161u,
                        255u, 256u, 257u, 300u, 1000u}) {
        for (int round = 0; round < 20; ++round) {
            Bytes d(size);
            for (uint8_t &b : d)
                b = uint8_t(next() % 64 == 0 ? 0 : 0x40 | (next() & 0x3F));
            for (int k = 0; k < round % 4; ++k) { // a few pairs and start codes
                const size_t at = next() % size;
                const uint8_t pattern[] = {0, 0, uint8_t(next() % 2 ? 1 : 3)};
                for (size_t j = 0; j < 3 && at + j < size; ++j)
                    d[at + j] = pattern[j];
            }
            for (size_t from = 0; from <= size; ++from) {
                size_t at = 0, length = 0, wantAt = 0, wantLength = 0;
                const bool want = reference(d, from, &wantAt, &wantLength);
                ASSERT_EQ(findStartCode(d.data(), d.size(), from, &at, &length), want)
                    << "size " << size << " round " << round << " from " << from;
                if (want) {
                    ASSERT_EQ(at, wantAt) << "size " << size << " round " << round << " from " << from;
                    ASSERT_EQ(length, wantLength);
                }
            }
        }
    }
}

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

// Field pictures: the two fields of a frame (opposite parity, same frame_num, the second no
// IDR) make one access unit for the packager, whatever lies between them; a field without
// its partner stays a unit of its own.
struct FieldCase {
    const char *name;
    test::FieldStreamOptions options;
    int loneField; // the frame whose unit holds one field, -1 for none
};

class FieldPairs : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldPairs, MakeOneAccessUnitPerFrame)
{
    const FieldCase &c = GetParam();
    const Bytes stream = test::fieldStream(c.options);
    const std::vector<ByteSpan> units = splitAccessUnits(VideoCodec::H264, stream.data(), stream.size());
    ASSERT_EQ(units.size(), size_t(c.options.frames));
    for (size_t i = 0; i < units.size(); ++i) {
        int fields = 0, keys = 0;
        for (const NalSpan &n : splitNalUnits(stream.data() + units[i].begin, units[i].end - units[i].begin)) {
            const int type = nal::type(VideoCodec::H264, stream[units[i].begin + n.begin]);
            fields += nal::isVcl(VideoCodec::H264, type);
            keys += nal::isKey(VideoCodec::H264, type);
        }
        EXPECT_EQ(fields, int(i) == c.loneField ? 1 : 2) << "frame " << i;
        EXPECT_EQ(keys, i % size_t(c.options.keyInterval) == 0 ? 1 : 0) << "frame " << i;
    }
    EXPECT_EQ(units.front().begin, 0u);
    EXPECT_EQ(units.back().end, stream.size());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FieldPairs,
    ::testing::Values(FieldCase{"topFirst", {30, 10, 0, false, false, -1}, -1},
                      FieldCase{"bottomFirstDelimited", {30, 10, 0, true, true, -1}, -1},
                      FieldCase{"orderCountType2Delimited", {30, 10, 2, true, false, -1}, -1},
                      FieldCase{"secondFieldMissing", {30, 10, 0, false, false, 7}, 3},
                      FieldCase{"firstFieldMissing", {30, 10, 0, true, false, 6}, 3},
                      FieldCase{"keyFrameWithoutItsSecondField", {30, 10, 0, false, false, 21}, 10}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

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
    EXPECT_EQ(writer->append(f), Mp4Writer::Full);
    f.size = 0;
    // An empty frame would fit the size, but its file offset (684) is past the limit.
    EXPECT_EQ(writer->append(f), Mp4Writer::Full);
    writer->close();

    const test::Mp4File file(mp4);
    EXPECT_EQ(test::be32(&file.bytes()[36]), 8u + 640u);
    uint32_t fixed = 0, count = 0;
    file.sampleSizes(0, &fixed, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(file.list(0, "stco"), (std::vector<uint32_t>{44, 364}));
}

// A hand-over asked for at a position waits for the next page boundary; once a write
// reaches it, the bytes up to it are in the file (as another process sees it).
struct HandOverCase {
    size_t before; // bytes written before the hand-over is asked for
    size_t after;  // bytes written then
    bool handedOver;
};

class OutputFileHandOver : public ::testing::TestWithParam<HandOverCase>
{
};

TEST_P(OutputFileHandOver, WaitsForThePageBoundary)
{
    const HandOverCase c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("out.bin");
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), OutputFile::Buffered));
    const Bytes bytes(c.before + c.after, 0x5A);
    ASSERT_TRUE(file.write(bytes.data(), c.before));
    file.handOverAtNextPage();
    ASSERT_TRUE(file.write(bytes.data() + c.before, c.after));
    EXPECT_EQ(file.handedOver(), c.handedOver);
    const size_t boundary = (c.before + OutputFile::kPageSize - 1) / OutputFile::kPageSize * OutputFile::kPageSize;
    if (c.handedOver) {
        EXPECT_GE(test::readAll(path).size(), boundary);
    }
    EXPECT_EQ(file.position(), c.before + c.after);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(test::readAll(path).size(), c.before + c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFileHandOver,
                         ::testing::Values(HandOverCase{100, 3000, false}, // short of 4096
                                           HandOverCase{100, 3996, true},  // reaches it
                                           HandOverCase{100, 9000, true},  // beyond it
                                           HandOverCase{4096, 10, true},   // on it: at once
                                           HandOverCase{5000, 3192, true}));

} // namespace
} // namespace REELBOX
