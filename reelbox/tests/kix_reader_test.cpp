// The index reader on indexes built here (all three layouts, many windows, damaged records)
// and on a package that another thread is still writing.
#include "reader_test_support.h"
#include "reelbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

using namespace rbtest;

namespace {

// Deleter for ReaderPtr: the reader is closed through RB_CloseFile when the pointer leaves scope,
// also when a failed ASSERT returns from the test early.
struct ReaderCloser
{
    void operator()(RB_IndexReader *r) const { RB_CloseFile(r); }
};
using ReaderPtr = std::unique_ptr<RB_IndexReader, ReaderCloser>;

// Index header layouts that kixHeader writes: Current puts a four-byte tag in front and pads to
// 1024 bytes, Tag0 stores SPS and PPS raw in a 64-byte header, and Tag1010 pads to 124 bytes and
// appends a 0x1010 word.
enum class Layout { Current, Tag0, Tag1010 };

const Bytes kSps{0x67, 0x42, 0xC0, 0x0D, 0xAA};
const Bytes kPps{0x68, 0xCE, 0x3C, 0x80};

// One index entry before encoding: stream letter 'V' or 'A', key flag, frame number counted from 1
// within its stream, byte size, timestamp and byte offset into the media file.
struct Record
{
    char stream;
    bool key;
    int number;
    int64_t size;
    int64_t timestamp;
    int64_t offset;
};

// Video frame k: an IDR every 25 frames, else a P slice; its bytes tell its number.
Bytes videoNal(int k)
{
    // No zero byte: a NAL unit holds no start code (the packager splits frames at them).
    Bytes nal{uint8_t((k - 1) % 25 == 0 ? 0x65 : 0x41)};
    // The low byte, 0x01 + 2k, stays odd and so is never zero; for k up to 3000, as used here, the
    // carries keep the upper bytes between 0x01 and 0x18, so the word holds no zero and differs
    // per frame.
    putBe32(nal, 0x01010101u + 2 * uint32_t(k));
    // k | 1 is odd, so its low byte is never zero; k % 7 adds 0 to 6 such bytes, varying the
    // length.
    nal.insert(nal.end(), size_t(k % 7), uint8_t(k | 1));
    return nal;
}

// Audio frame k is 32 + k % 5 bytes of value k with k written as a big-endian word, 36 to 40
// bytes, so data read from a wrong offset shows.
Bytes audioFrame(int k)
{
    Bytes a(32 + size_t(k % 5), uint8_t(k));
    putBe32(a, uint32_t(k));
    return a;
}

// Video frames are 40 apart from 1000 on: frame 26 plays at 2000 and audio frame 26 at 2020.
int64_t videoTime(int k) { return 1000 + 40 * int64_t(k - 1); }
int64_t audioTime(int k) { return 1020 + 40 * int64_t(k - 1); } // 20 ms after its video frame

// A media file and its index: frames in blocks of 25 per stream, video block first.
struct Package
{
    Bytes media;
    std::vector<Record> records;
};

// 44 zero bytes come first, so no frame lies at offset 0; then up to 25 video and 25 audio frames
// alternate until both counts are used: 60 and 60 give V1-25, A1-25, V26-50, A26-50, V51-60,
// A51-60.
Package buildPackage(int videoFrames, int audioFrames)
{
    Package p;
    p.media.assign(44, 0);
    int v = 1, a = 1;
    while (v <= videoFrames || a <= audioFrames) {
        for (int i = 0; i < 25 && v <= videoFrames; ++i, ++v) {
            const Bytes nal = videoNal(v);
            // The size is the NAL unit plus 4, the length field lengthPrefixed writes with it; the
            // offset is where that field begins.
            p.records.push_back({'V', (v - 1) % 25 == 0, v, int64_t(nal.size() + 4), videoTime(v),
                                 int64_t(p.media.size())});
            append(p.media, lengthPrefixed({nal}));
        }
        for (int i = 0; i < 25 && a <= audioFrames; ++i, ++a) {
            const Bytes frame = audioFrame(a);
            p.records.push_back({'A', false, a, int64_t(frame.size()), audioTime(a),
                                 int64_t(p.media.size())});
            append(p.media, frame);
        }
    }
    return p;
}

// Each record takes 40 little-endian bytes: stream letter, key flag, 6 reserved bytes, the frame
// number, a zero word, then 64-bit size, timestamp and offset.
Bytes encodeRecords(const std::vector<Record> &records)
{
    Bytes out;
    for (const Record &r : records) {
        out.push_back(uint8_t(r.stream));
        out.push_back(r.key ? 1 : 0);
        out.insert(out.end(), 6, 0xEE); // reserved: readers ignore them
        putLe32(out, uint32_t(r.number));
        putLe32(out, 0);
        putLe64(out, uint64_t(r.size));
        putLe64(out, uint64_t(r.timestamp));
        putLe64(out, uint64_t(r.offset));
    }
    return out;
}

Bytes kixHeader(Layout layout, bool video, bool audio, int width = 160, int height = 120)
{
    Bytes h;
    // Audio is bit 16 and video bit 0 of the flags word in every layout.
    const uint32_t flags = (audio ? 0x10000u : 0) | (video ? 1u : 0);
    const Bytes psb = annexB({kSps, kPps});
    // Tag0 carries the raw SPS and PPS, each with its own length, and no codec names; the other
    // layouts carry both as one Annex B block.
    if (layout == Layout::Tag0) {
        putBe32(h, flags);
        putBe32(h, 250);
        putBe32(h, uint32_t(width));
        putBe32(h, uint32_t(height));
        putBe32(h, uint32_t(kSps.size()));
        putBe32(h, uint32_t(kPps.size()));
        append(h, kSps);
        append(h, kPps);
        h.resize(64, 0);
        return h;
    }
    // The current layout is the 0x1010 one behind a tag of its own.
    if (layout == Layout::Current)
        h = {1, 2, 3, 6};
    putBe32(h, flags);
    appendText(h, audio ? "alaw" : "");
    // Pads the codec text so "avc1" begins at byte 12 in Current and byte 8 in Tag1010; in Current
    // the fields from byte 16 on follow, with the parameter-set length at 28, which later tests
    // patch.
    h.resize(layout == Layout::Current ? 12 : 8, 0);
    appendText(h, "avc1");
    putBe32(h, 250);
    putBe32(h, uint32_t(width));
    putBe32(h, uint32_t(height));
    putBe32(h, uint32_t(psb.size()));
    append(h, psb);
    if (layout == Layout::Current) {
        h.resize(1024, 0);
    } else {
        h.resize(124, 0);
        putBe32(h, 0x1010); // a further tag, without effect
    }
    return h;
}

struct Files
{
    std::string media;
    std::string index;
};

Files writeFiles(const Bytes &media, const Bytes &index)
{
    Files f{tempPath("media.mp4"), tempPath("index.kix")};
    writeBytes(f.media, media);
    writeBytes(f.index, index);
    return f;
}

ReaderPtr openReader(const Files &f, RB_IndexInfo *info)
{
    return ReaderPtr(RB_OpenFile(f.media.c_str(), nullptr, f.index.c_str(), info));
}

// Reads frame n and checks it against the generator.
void expectVideoFrame(RB_IndexReader *r, int k, const Bytes &prefix)
{
    RB_FrameRequest f = {RB_STREAM_VIDEO, k, nullptr, 0, 0, 0};
    ASSERT_EQ(RB_ReadFile(r, &f), 1) << "video " << k;
    // Key frames are expected with `prefix` in front and every frame as Annex B, although the
    // media file stores it length-prefixed.
    const bool key = (k - 1) % 25 == 0;
    Bytes expected = key ? prefix : Bytes();
    append(expected, annexB({videoNal(k)}));
    EXPECT_EQ(Bytes(f.data, f.data + f.size), expected) << "video " << k;
    EXPECT_EQ(f.keyFrame, key ? 1 : 0);
    EXPECT_EQ(int64_t(f.timestamp), videoTime(k));
}

void expectAudioFrame(RB_IndexReader *r, int k)
{
    RB_FrameRequest f = {RB_STREAM_AUDIO, k, nullptr, 0, 0, 0};
    ASSERT_EQ(RB_ReadFile(r, &f), 1) << "audio " << k;
    EXPECT_EQ(Bytes(f.data, f.data + f.size), audioFrame(k)) << "audio " << k;
    EXPECT_EQ(int64_t(f.timestamp), audioTime(k));
    EXPECT_EQ(f.keyFrame, 0);
}

} // namespace

class KixLayoutTest : public ::testing::TestWithParam<Layout>
{
};

// 60 frames per stream make three blocks of each, so reading video k and then audio k jumps
// between the video and audio blocks on every call.
TEST_P(KixLayoutTest, OpensAndReadsEveryFrame)
{
    const Layout layout = GetParam();
    Package p = buildPackage(60, 60);
    Bytes index = kixHeader(layout, true, true);
    append(index, encodeRecords(p.records));
    const Files files = writeFiles(p.media, index);
    RB_IndexInfo info;
    ReaderPtr r = openReader(files, &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.hasVideo, 1);
    EXPECT_EQ(info.hasAudio, 1);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 120);
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_EQ(info.videoFrames, 60);
    EXPECT_EQ(info.audioFrames, 60);
    // The earliest layout names no codecs.
    EXPECT_EQ(std::string(info.videoCodec, 4), layout == Layout::Tag0 ? std::string(4, '\0') : "avc1");
    EXPECT_EQ(std::string(info.audioCodec, 4), layout == Layout::Tag0 ? std::string(4, '\0') : "alaw");
    for (int k = 1; k <= 60; ++k) {
        expectVideoFrame(r.get(), k, annexB({kSps, kPps}));
        expectAudioFrame(r.get(), k);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, KixLayoutTest,
                         ::testing::Values(Layout::Current, Layout::Tag0, Layout::Tag1010));

TEST(KixReader, ReadsAcrossManyWindowsInAnyOrder)
{
    const int n = 1000; // 2000 records: about five windows of 409
    Package p = buildPackage(n, n);
    Bytes index = kixHeader(Layout::Current, true, true);
    append(index, encodeRecords(p.records));
    const Files files = writeFiles(p.media, index);
    RB_IndexInfo info;
    ReaderPtr r = openReader(files, &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.videoFrames, n);
    EXPECT_EQ(info.audioFrames, n);
    const Bytes prefix = annexB({kSps, kPps});
    for (int k = 1; k <= n; ++k)
        expectVideoFrame(r.get(), k, prefix);
    for (int k = n; k >= 1; --k)
        expectAudioFrame(r.get(), k);
    std::vector<int> order(n);
    for (int k = 0; k < n; ++k)
        order[k] = k + 1;
    // Fixed seeds make the shuffled orders repeatable.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int k : order) {
        expectVideoFrame(r.get(), k, prefix);
        // k runs over 1..n, so order[n - k] covers indexes n-1 down to 0: each audio frame is read
        // once, in an order unrelated to the video reads.
        expectAudioFrame(r.get(), order[size_t(n - k)]);
    }
    // There is no audio frame n + 1: the read returns 0 and leaves data null.
    RB_FrameRequest past = {RB_STREAM_AUDIO, n + 1, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &past), 0);
    EXPECT_EQ(past.data, nullptr);

    // Key frames are 1, 26, ..., 976. The search looks strictly before n (forward 0) or strictly
    // after it (forward 1) and gives -1 when none is left: 500 gives 476 backward and 501 forward,
    // and 976 forward gives -1; n 0 backward gives frame 1, and a negative n gives -1.
    struct KeyCase { int n; int forward; int expected; } keys[] = {
        {0, 0, 1}, {1, 0, -1}, {1, 1, 26}, {500, 0, 476}, {500, 1, 501}, {976, 1, -1},
        {1000, 0, 976}, {990, 1, -1}, {-5, 0, -1},
    };
    for (const KeyCase &c : keys)
        EXPECT_EQ(RB_ReadKeyFrame(r.get(), c.n, c.forward), c.expected) << c.n << "/" << c.forward;

    // Audio frame k plays 20 ms after video frame k: the look-up gives the audio frame
    // before the first later one, k - 1; before the first audio frame there is none.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (int k : order) {
        int64_t vt = -1, at = -1;
        const int audio = RB_KixGetAudioSampleId(r.get(), k, &vt, &at);
        EXPECT_EQ(vt, videoTime(k));
        if (k == 1) {
            EXPECT_EQ(audio, -1);
            continue;
        }
        EXPECT_EQ(audio, k - 1) << "video " << k;
        EXPECT_EQ(at, audioTime(k - 1));
    }
}

TEST(KixReader, AudioLookUpEndsAndArguments)
{
    Package p = buildPackage(50, 30);
    Bytes index = kixHeader(Layout::Current, true, true);
    append(index, encodeRecords(p.records));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.audioFrames, 30);
    int64_t at = -1;
    // Video 30 plays at 2160, between audio 29 at 2140 and audio 30 at 2180, so the result is 29.
    EXPECT_EQ(RB_KixGetAudioSampleId(r.get(), 30, nullptr, &at), 29);
    EXPECT_EQ(at, audioTime(29));
    // Video 31 plays at 2200, after audio 30 at 2180, yet the result is -1: with no later audio
    // frame the look-up finds none.
    EXPECT_EQ(RB_KixGetAudioSampleId(r.get(), 31, nullptr, nullptr), -1); // later than all audio
    EXPECT_EQ(RB_KixGetAudioSampleId(r.get(), 51, nullptr, nullptr), -1); // no such video frame
    EXPECT_EQ(RB_KixGetAudioSampleId(r.get(), 0, nullptr, nullptr), RB_NAV_INVALID);
    EXPECT_EQ(RB_KixGetAudioSampleId(nullptr, 1, nullptr, nullptr), RB_NAV_INVALID);
    EXPECT_EQ(RB_ReadKeyFrame(nullptr, 1, 1), RB_NAV_INVALID);

    // The data pointer and the values 5, 6 and 7 mark every output, so the next checks can see
    // whether the call touched them.
    RB_FrameRequest f = {RB_STREAM_VIDEO, 0, reinterpret_cast<unsigned char *>(&f), 5, 6, 7};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0);
    EXPECT_EQ(f.size, 5); // frame number 0: the outputs are left alone
    f.frameNumber = 1;
    // With a null reader, frame 1 clears the outputs and the call returns 0.
    EXPECT_EQ(RB_ReadFile(nullptr, &f), 0);
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(RB_ReadFile(r.get(), nullptr), 0);
    f = {3, 1, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0);
    RB_CloseFile(nullptr);
}

TEST(KixReader, CountsOnlyFramesWhollyInTheMediaFile)
{
    Package p = buildPackage(50, 50);
    Bytes index = kixHeader(Layout::Current, true, true);
    append(index, encodeRecords(p.records));
    // Cut the media file inside video frame 40 (its record lies in the second video block).
    const Record &v40 = *std::find_if(p.records.begin(), p.records.end(),
                                      [](const Record &r) { return r.stream == 'V' && r.number == 40; });
    // Keeps 6 bytes of video frame 40, so its record points past the file's end; video 1-39 and
    // audio 1-25 lie wholly before the cut, and audio 26-50 after it.
    p.media.resize(size_t(v40.offset + 6));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.videoFrames, 39);
    EXPECT_EQ(info.audioFrames, 25); // the second audio block lies after the cut
    for (int k = 1; k <= 39; ++k)
        expectVideoFrame(r.get(), k, annexB({kSps, kPps}));
    RB_FrameRequest f = {RB_STREAM_VIDEO, 40, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0); // never returned cut short
    EXPECT_EQ(f.data, nullptr);
}

// The video buffer is sized by the media file at open; a frame written after open that is
// larger than the whole file was then still reads.
TEST(KixReader, FramesLargerThanTheMediaFileAtOpenReadOnceWritten)
{
    Package p = buildPackage(1, 0);
    const size_t atOpen = p.media.size();
    Bytes big{0x41};
    // The frame is three times the media file at open; its first byte 0x41 is the header byte
    // videoNal gives non-key frames.
    big.resize(3 * atOpen, 0x5C);
    p.records.push_back({'V', false, 2, int64_t(big.size() + 4), videoTime(2), int64_t(p.media.size())});
    Bytes index = kixHeader(Layout::Current, true, false);
    append(index, encodeRecords(p.records));
    const Files files = writeFiles(p.media, index);
    RB_IndexInfo info;
    ReaderPtr r = openReader(files, &info);
    ASSERT_TRUE(r);
    // Frame 2's bytes are not in the file yet, so open counts only frame 1; the read below must
    // still succeed after they are written.
    EXPECT_EQ(info.videoFrames, 1);
    append(p.media, lengthPrefixed({big}));
    writeBytes(files.media, p.media);
    RB_FrameRequest f = {RB_STREAM_VIDEO, 2, nullptr, 0, 0, 0};
    ASSERT_EQ(RB_ReadFile(r.get(), &f), 1);
    EXPECT_EQ(Bytes(f.data, f.data + f.size), annexB({big}));
    expectVideoFrame(r.get(), 1, annexB({kSps, kPps}));
}

TEST(KixReader, IndexesThatDoNotOpen)
{
    Package p = buildPackage(25, 25);
    // With the audio flag set and no video flag, the index does not open.
    Bytes audioOnly = kixHeader(Layout::Current, false, true);
    append(audioOnly, encodeRecords(p.records));
    RB_IndexInfo info;
    EXPECT_FALSE(openReader(writeFiles(p.media, audioOnly), &info));

    Bytes good = kixHeader(Layout::Current, true, true);
    append(good, encodeRecords(p.records));
    const Files files = writeFiles(p.media, good);
    // A null info pointer is refused as well, even for a good index.
    EXPECT_EQ(RB_OpenFile(files.media.c_str(), nullptr, files.index.c_str(), nullptr), nullptr);
    EXPECT_EQ(RB_OpenFile(tempPath("missing").c_str(), nullptr, files.index.c_str(), &info), nullptr);
    EXPECT_EQ(RB_OpenFile(files.media.c_str(), nullptr, tempPath("missing").c_str(), &info), nullptr);
    // Only the first 20 bytes of the header remain, which end before the parameter-set length at
    // byte 28.
    EXPECT_FALSE(openReader(writeFiles(p.media, Bytes(good.begin(), good.begin() + 20)), &info));

    // A picture of 0x7FFFFFFF by 0x7FFFFFFF pixels is refused at open; this header has no records
    // after it.
    Bytes hugePicture = kixHeader(Layout::Current, true, true, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_FALSE(openReader(writeFiles(p.media, hugePicture), &info));
    Bytes psbTooLong = kixHeader(Layout::Current, true, false);
    // Byte 28 is the top byte of the parameter-set length, so the length becomes at least
    // 0x7F000000 bytes, far beyond the index.
    psbTooLong[28] = 0x7F;
    EXPECT_FALSE(openReader(writeFiles(p.media, psbTooLong), &info));
}

TEST(KixReader, KeyFramesOfAnIndexWithoutParameterSetsComeBare)
{
    Package p = buildPackage(30, 0);
    Bytes index = kixHeader(Layout::Current, true, false);
    std::fill(index.begin() + 28, index.begin() + 32, 0); // parameter-set block of length 0
    append(index, encodeRecords(p.records));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    // Frames 1 and 26 are key frames and 2 is not; with a parameter-set block of length 0, all
    // three come without a prefix.
    for (int k : {1, 2, 26})
        expectVideoFrame(r.get(), k, Bytes());
}

TEST(KixReader, AnnouncedAudioWithoutRecordsIsDropped)
{
    Package p = buildPackage(30, 0);
    Bytes index = kixHeader(Layout::Current, true, true);
    append(index, encodeRecords(p.records));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    // The flags announce audio, but buildPackage(30, 0) writes no audio records, so info reports
    // no audio and a zeroed codec.
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_EQ(std::string(info.audioCodec, 4), std::string(4, '\0'));
    EXPECT_EQ(info.videoFrames, 30);
}

// Frames larger than width x height x 3/2: a small picture coded at high quality and a
// large frame. The buffer follows the largest record, so each reads whole.
struct LargeFrameCase
{
    int width;
    int height;
    size_t frameSize;
};

class KixLargeFrames : public ::testing::TestWithParam<LargeFrameCase>
{
};

TEST_P(KixLargeFrames, ReadWhole)
{
    const LargeFrameCase c = GetParam();
    ASSERT_GT(c.frameSize, size_t(c.width) * size_t(c.height) * 3 / 2);
    Package p = buildPackage(2, 0);
    Bytes big{0x41};
    big.resize(c.frameSize, 0x5C);
    for (size_t i = 1; i < big.size(); i += 4093)
        big[i] = uint8_t(i >> 12 | 1); // a pattern, so that a shifted or cut read shows
    p.records.push_back({'V', false, 3, int64_t(big.size() + 4), videoTime(3), int64_t(p.media.size())});
    append(p.media, lengthPrefixed({big}));
    Bytes index = kixHeader(Layout::Current, true, false, c.width, c.height);
    append(index, encodeRecords(p.records));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.videoFrames, 3);
    RB_FrameRequest f = {RB_STREAM_VIDEO, 3, nullptr, 0, 0, 0};
    ASSERT_EQ(RB_ReadFile(r.get(), &f), 1);
    EXPECT_TRUE(Bytes(f.data, f.data + f.size) == annexB({big}));
    expectVideoFrame(r.get(), 1, annexB({kSps, kPps}));
    expectVideoFrame(r.get(), 2, annexB({kSps, kPps}));
}

// 160 x 128 x 3/2 is 30720, so 30898 exceeds it by 178 bytes; 8 MiB far exceeds 640 x 480 x 3/2,
// which is 460800.
INSTANTIATE_TEST_SUITE_P(Sizes, KixLargeFrames,
                         ::testing::Values(LargeFrameCase{160, 128, 30898},
                                           LargeFrameCase{640, 480, size_t(8) << 20}));

// A record beyond the 64 MiB the readers size a frame buffer for is refused, even when its
// bytes are in the (sparse) media file.
TEST(KixReader, FramesAboveTheSizeLimitAreRefused)
{
    Package p = buildPackage(1, 0);
    const int64_t size = (int64_t(64) << 20) + 5;
    p.records.push_back({'V', false, 2, size, videoTime(2), int64_t(p.media.size())});
    Bytes index = kixHeader(Layout::Current, true, false);
    append(index, encodeRecords(p.records));
    const Files files = writeFiles(p.media, index);
    // Extends the media file with zeros to the record's end, so its bytes exist and open counts 2
    // frames; only the size limit refuses the read.
    std::filesystem::resize_file(files.media, p.media.size() + uint64_t(size));
    RB_IndexInfo info;
    ReaderPtr r = openReader(files, &info);
    ASSERT_TRUE(r);
    EXPECT_EQ(info.videoFrames, 2);
    RB_FrameRequest f = {RB_STREAM_VIDEO, 2, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0);
    EXPECT_EQ(f.data, nullptr);
    expectVideoFrame(r.get(), 1, annexB({kSps, kPps}));
}

TEST(KixReader, FramesThatDoNotFitTheBuffersAreRefused)
{
    Package p = buildPackage(3, 3);
    // Records are V1, V2, V3, A1, A2, A3: [4] is audio 2, made one byte larger than the audio
    // buffer, and [2] is video 3, given offset -8.
    p.records[4].size = 1025;                // audio buffer is 1024 bytes
    p.records[2].offset = -8;
    p.media.resize(p.media.size() + 2000, 0); // room, so that only the buffers refuse
    Bytes index = kixHeader(Layout::Current, true, true, 16, 16);
    append(index, encodeRecords(p.records));
    RB_IndexInfo info;
    ReaderPtr r = openReader(writeFiles(p.media, index), &info);
    ASSERT_TRUE(r);
    RB_FrameRequest f = {RB_STREAM_VIDEO, 3, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0);
    EXPECT_EQ(f.data, nullptr);
    f = {RB_STREAM_AUDIO, 2, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r.get(), &f), 0);
    expectVideoFrame(r.get(), 1, annexB({kSps, kPps}));
    expectVideoFrame(r.get(), 2, annexB({kSps, kPps}));
    expectAudioFrame(r.get(), 1);
}

// A packager keeps writing in another thread while readers open the files again and again:
// every frame up to the counts fixed at open comes back intact.
TEST(KixReader, ReadsAPackageStillBeingWritten)
{
    const std::string media = tempPath("live.mp4");
    const std::string index = tempPath("live.kix");
    RB_VideoParams params = {160, 120, 25.0f, int(kSps.size()), int(kPps.size()), kSps.data(), kPps.data()};
    RB_Package *package = RB_OpenPackage(&params, 1, 1, media.c_str(), index.c_str(),
                                         RB_VIDEO_H264 | RB_AUDIO_ALAW);
    ASSERT_NE(package, nullptr);
    const int total = 3000;
    // Frames stored so far, set by the writer thread after each video and audio pair; the reading
    // loop ends when it reaches total.
    std::atomic<int> written{0};
    // Frames of a few KB, so that the media file's write buffer holds parts of frames.
    auto bigNal = [](int k) {
        Bytes nal = videoNal(k);
        // Adds 1500 to 4499 filler bytes of an odd value, so the filler is never zero.
        nal.resize(nal.size() + size_t(1500 + (k * 37) % 3000), uint8_t(k * 13 | 1));
        return nal;
    };
    std::thread writer([&] {
        for (int k = 1; k <= total; ++k) {
            Bytes frame = annexB({bigNal(k)});
            RB_PackFrame v = {RB_STREAM_VIDEO, frame.data(), int(frame.size()), 0, videoTime(k)};
            RB_PackageOneFrame(package, &v);
            Bytes audio(320, uint8_t(k));
            RB_PackFrame a = {RB_STREAM_AUDIO, audio.data(), 320, 0, audioTime(k)};
            RB_PackageOneFrame(package, &a);
            written = k;
            if (k % 50 == 0)
                std::this_thread::yield();
        }
    });
    int opens = 0;
    int lastCount = 0;
    // Reopens as long as the writer runs; each open reads every frame its counts cover.
    while (written < total) {
        RB_IndexInfo info;
        RB_IndexReader *r = RB_OpenFile(media.c_str(), nullptr, index.c_str(), &info);
        if (!r)
            continue; // the header may not be on disk yet
        ++opens;
        // Counts seen at successive opens never go down.
        EXPECT_GE(info.videoFrames, lastCount);
        lastCount = info.videoFrames;
        for (int k = 1; k <= info.videoFrames; ++k) {
            RB_FrameRequest f = {RB_STREAM_VIDEO, k, nullptr, 0, 0, 0};
            ASSERT_EQ(RB_ReadFile(r, &f), 1) << "frame " << k << " of " << info.videoFrames;
            // Every 25th frame from 1 on is a key frame and comes with the parameter sets in
            // front.
            Bytes expected = (k - 1) % 25 == 0 ? annexB({kSps, kPps}) : Bytes();
            append(expected, annexB({bigNal(k)}));
            ASSERT_EQ(Bytes(f.data, f.data + f.size), expected) << "frame " << k;
        }
        for (int k = 1; k <= info.audioFrames; ++k) {
            RB_FrameRequest f = {RB_STREAM_AUDIO, k, nullptr, 0, 0, 0};
            ASSERT_EQ(RB_ReadFile(r, &f), 1) << "audio " << k;
            ASSERT_EQ(Bytes(f.data, f.data + f.size), Bytes(320, uint8_t(k)));
        }
        RB_CloseFile(r);
    }
    // The writer thread uses the package until its loop ends, so it is joined before the package
    // is closed.
    writer.join();
    RB_ClosePackage(package);
    EXPECT_GT(opens, 0);
    RB_IndexInfo info;
    ReaderPtr r(RB_OpenFile(media.c_str(), nullptr, index.c_str(), &info));
    ASSERT_TRUE(r);
    // After close, an open sees all 3000 frames of each stream.
    EXPECT_EQ(info.videoFrames, total);
    EXPECT_EQ(info.audioFrames, total);
}
