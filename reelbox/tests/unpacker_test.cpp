// The MP4 reader on files made by ffmpeg (committed vectors) and on files built here to
// show one rule or one kind of damage each.
#include "reader_test_support.h"
#include "reelbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

using namespace rbtest;

namespace {

// Deleter for UnpackerPtr, so each opened unpacker is closed through RB_CloseUnpkg when the test
// scope ends, including when an ASSERT returns early. std::unique_ptr never calls its deleter on a
// null pointer, so a failed open does not reach RB_CloseUnpkg here.
struct UnpackerCloser
{
    void operator()(RB_Unpacker *u) const { RB_CloseUnpkg(u); }
};
using UnpackerPtr = std::unique_ptr<RB_Unpacker, UnpackerCloser>;

// Opens with flags 0. A failed open gives an empty pointer, which the tests check with
// ASSERT_TRUE(u) or EXPECT_FALSE.
UnpackerPtr openFile(const std::string &path, RB_MediaInfo *info)
{
    return UnpackerPtr(RB_OpenUnpkg(path.c_str(), info, 0));
}

// The reader takes only a path, so bytes built in memory are first written to a temporary file and
// then opened from there.
UnpackerPtr openBytes(const Bytes &bytes, RB_MediaInfo *info)
{
    const std::string path = tempPath("built.mp4");
    writeBytes(path, bytes);
    return openFile(path, info);
}

// The whole request is filled with 0x5A before the two inputs are set. Any output field that a
// call leaves untouched then holds garbage rather than zero, which lets expectCleared detect it.
RB_FrameRequest request(int stream, int n)
{
    RB_FrameRequest r;
    std::memset(&r, 0x5A, sizeof r); // outputs must be overwritten
    r.streamType = stream;
    r.frameNumber = n;
    return r;
}

// Copies the returned frame into a vector, so the comparison does not depend on the reader's
// buffer staying the same after the call.
Bytes frameBytes(const RB_FrameRequest &r)
{
    return Bytes(r.data, r.data + r.size);
}

// What every failing or empty read must leave in the request: null data, size 0, timestamp 0 and
// no key flag.
void expectCleared(const RB_FrameRequest &r)
{
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(int64_t(r.timestamp), 0);
    EXPECT_EQ(r.keyFrame, 0);
}

// NAL unit type from the first header byte. H.264 keeps it in the low five bits, so 0x67 & 0x1F =
// 7 (SPS). H.265 keeps six bits after the forbidden bit, so (0x40 >> 1) & 0x3F = 32 (VPS).
int nalType(const uint8_t *nal, bool h265)
{
    return h265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
}

// The first byte of each unit sets its type: 0x67 SPS (7), 0x68 PPS (8), 0x65 IDR slice (5), 0x41
// non-IDR slice (1). The bytes after it only make the units tell apart when outputs are compared.
const Bytes kSps{0x67, 0x42, 0xC0, 0x0D, 0xAA, 0xBB};
const Bytes kPps{0x68, 0xCE, 0x3C, 0x80};
const Bytes kIdr{0x65, 0x88, 0x84, 0x00, 0x11};
const Bytes kP1{0x41, 0x9A, 0x02, 0x03};
const Bytes kP2{0x41, 0x9A, 0x04};

// Three samples (IDR, P, P), each holding one length-prefixed unit. keys lists 1-based sample
// numbers, so only the first sample is a sync sample. The SPS and PPS sit only in the decoder
// configuration, so a reader must add them to the key frame itself.
TrackSpec h264Track()
{
    TrackSpec t;
    t.config = avcConfig(kSps, kPps);
    t.samples = {lengthPrefixed({kIdr}), lengthPrefixed({kP1}), lengthPrefixed({kP2})};
    t.keys = {1};
    return t;
}

// A-law at a timescale of 8000 with 320 ticks per sample, so each frame lasts 40 ms. All samples
// share one fixed size of 320. Sample i is filled with byte i, so frame 30 reads back as 320 bytes
// of 29.
TrackSpec alawTrack(int frames)
{
    TrackSpec t;
    t.video = false;
    t.entryType = "alaw";
    t.timescale = 8000;
    t.delta = 320;
    t.fixedSize = 320;
    for (int i = 0; i < frames; ++i)
        t.samples.push_back(Bytes(320, uint8_t(i)));
    return t;
}

} // namespace

// --- files written by ffmpeg ---------------------------------------------------------

struct FfmpegVector
{
    const char *file;
    // The sample entry code the reader must report, such as avc1, hvc1 or hev1.
    const char *type;
    bool h265;
    // The expected audio frame count, 0 for files without an audio track.
    int audioFrames;
};

class FfmpegFileTest : public ::testing::TestWithParam<FfmpegVector>
{
};

TEST_P(FfmpegFileTest, OpensWithCountsAndReadsEveryFrameAsAnnexB)
{
    const FfmpegVector &v = GetParam();
    RB_MediaInfo info;
    UnpackerPtr u = openFile(dataPath(v.file), &info);
    ASSERT_TRUE(u);
    EXPECT_STREQ(info.videoType, v.type);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 120);
    EXPECT_EQ(info.videoFrames, 50);
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_EQ(info.audioFrames, v.audioFrames);

    // Starts below any value, so the first frame always passes the strictly-increasing check.
    int64_t previous = INT64_MIN;
    for (int n = 1; n <= info.videoFrames; ++n) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "frame " << n;
        ASSERT_GE(r.size, 5);
        EXPECT_EQ(Bytes(r.data, r.data + 4), (Bytes{0, 0, 0, 1}));
        // 25 fps on the file's own clock. ffmpeg muxed these streams without composition
        // offsets and starts their edit two frames in, as ffprobe shows (-80 ms first).
        EXPECT_EQ(int64_t(r.timestamp), (n - 1) * 40 - 80);
        EXPECT_GT(int64_t(r.timestamp), previous);
        previous = r.timestamp;
        // The vectors have a key frame every 25 frames, so frames 1 and 26 are the only ones in
        // 50.
        const bool key = n == 1 || n == 26;
        EXPECT_EQ(r.keyFrame, key ? 1 : 0) << "frame " << n;
        if (key) { // a key frame starts with its parameter sets
            // The first unit after the 4-byte start code must be a parameter set: type 7 (SPS) for
            // H.264, 32 (VPS) for H.265.
            EXPECT_EQ(nalType(r.data + 4, v.h265), v.h265 ? 32 : 7);
        }
    }
    // Frame 51 is one past the last. The read must fail with a range error and still clear every
    // output.
    RB_FrameRequest past = request(RB_STREAM_VIDEO, 51);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &past), RB_ERR_FRAME_RANGE);
    expectCleared(past);
}

TEST_P(FfmpegFileTest, KeyFrameSearch)
{
    RB_MediaInfo info;
    UnpackerPtr u = openFile(dataPath(GetParam().file), &info);
    ASSERT_TRUE(u);
    // Each entry is {frame, forward, expected}, with key frames at 1 and 26. Forward finds the
    // next key strictly after n (1 to 26, 25 to 26, 26 to none). Backward finds the key strictly
    // before n (26 to 1, 30 to 26, 1 to none). n = 0 yields frame 1 either way. Any search from
    // 51, past the 50 frames, gives -1.
    struct Case { unsigned n; int forward; int expected; } cases[] = {
        {0, 0, 1}, {0, 1, 1}, {1, 0, -1}, {1, 1, 26}, {26, 1, -1}, {26, 0, 1},
        {30, 0, 26}, {25, 1, 26}, {50, 0, 26}, {51, 0, -1}, {51, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), c.n, c.forward), c.expected) << c.n << "/" << c.forward;
}

// Only the .mov vector has audio: 16000 one-byte A-law frames, which at 8000 per second are the
// 2000 ms that 50 video frames of 40 ms span.
INSTANTIATE_TEST_SUITE_P(Vectors, FfmpegFileTest,
                         ::testing::Values(FfmpegVector{"ffmpeg_h264.mp4", "avc1", false, 0},
                                           FfmpegVector{"ffmpeg_h265_hvc1.mp4", "hvc1", true, 0},
                                           FfmpegVector{"ffmpeg_h265_hev1.mp4", "hev1", true, 0},
                                           FfmpegVector{"ffmpeg_alaw.mov", "avc1", false, 16000}));

TEST(UnpackerFfmpegMov, AudioOfAlawMovAndTheLookUpFromVideo)
{
    RB_MediaInfo info;
    UnpackerPtr u = openFile(dataPath("ffmpeg_alaw.mov"), &info);
    ASSERT_TRUE(u);
    EXPECT_STREQ(info.audioType, "alaw");
    // ffmpeg stores PCM in .mov one byte per sample, many samples to a chunk.
    RB_FrameRequest r = request(RB_STREAM_AUDIO, 8001);
    // Audio frame 8001 is sample index 8000, and 8000 / 8000 Hz gives 1000 ms.
    ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    EXPECT_EQ(r.size, 1);
    EXPECT_EQ(int64_t(r.timestamp), 1000);
    EXPECT_EQ(r.keyFrame, 0);

    int64_t videoTime = -1;
    int64_t audioTime = -1;
    // The video edit starts 80 ms into its media, the audio one at 0.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 1, &videoTime, &audioTime), 1);
    EXPECT_EQ(videoTime, -80);
    EXPECT_EQ(audioTime, 0);
    // Frame 26 is at 25 × 40 − 80 = 920 ms, and 920 ms × 8 samples per ms = 7360, which is 1-based
    // audio frame 7361.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 26, &videoTime, &audioTime), 7361);
    EXPECT_EQ(videoTime, 920);
    EXPECT_EQ(audioTime, 920);
    // Null time pointers are accepted. Frame 50 at 1880 ms maps to 1880 × 8 + 1 = 15041.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 50, nullptr, nullptr), 15041);
    // Frame 0 is refused as invalid, while 51 and −3 below are answered as not found.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 0, nullptr, nullptr), RB_NAV_INVALID);
    // Beyond the video frames there is no time to look up.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 51, nullptr, nullptr), RB_NAV_NOT_FOUND);
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), -3, nullptr, nullptr), RB_NAV_NOT_FOUND);

    RB_MediaInfo videoOnly;
    UnpackerPtr noAudio = openFile(dataPath("ffmpeg_h264.mp4"), &videoOnly);
    // A file without an audio track gives not-found, not an error.
    EXPECT_EQ(RB_PkgGetAudioSampleId(noAudio.get(), 1, nullptr, nullptr), RB_NAV_NOT_FOUND);
}

// --- the rules on built files -------------------------------------------------------

TEST(Unpacker, KeyFrameGetsTheParameterSetsOthersDoNot)
{
    TrackSpec t = h264Track();
    // A second key sample that carries its own SPS and PPS gets no prefix.
    t.samples.push_back(lengthPrefixed({kSps, kPps, kIdr}));
    // Sample 4 is a second sync sample, and it already carries its own SPS and PPS.
    t.keys = {1, 4};
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({t}), &info);
    ASSERT_TRUE(u);
    EXPECT_EQ(info.videoFrames, 4);

    // Frame 1 gets the parameter sets from the decoder configuration. Frame 4 comes back exactly
    // as stored, with no second copy of them added in front.
    const Bytes expected[] = {annexB({kSps, kPps, kIdr}), annexB({kP1}), annexB({kP2}),
                              annexB({kSps, kPps, kIdr})};
    for (int n = 1; n <= 4; ++n) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
        EXPECT_EQ(frameBytes(r), expected[n - 1]) << "frame " << n;
        EXPECT_EQ(r.keyFrame, n == 1 || n == 4 ? 1 : 0);
        // The built track advances 40 ms per sample.
        EXPECT_EQ(int64_t(r.timestamp), (n - 1) * 40);
    }
}

TEST(Unpacker, BadLengthsInsideASampleGiveMinus12AndClearedOutputs)
{
    TrackSpec t = h264Track();
    Bytes tooLong = lengthPrefixed({kP1});
    // The last byte of the 4-byte big-endian length claims one byte more than the unit holds, so
    // the unit would run past the sample's end.
    tooLong[3] = uint8_t(kP1.size() + 1);
    Bytes topBit = lengthPrefixed({kP1});
    // A top length byte of 0x80 claims at least 2^31 bytes.
    topBit[0] = 0x80;
    Bytes trailing = lengthPrefixed({kP1});
    // Two stray bytes follow the unit, too few to make another length field.
    trailing.push_back(0);
    trailing.push_back(0);
    // Samples 2 to 4 are damaged. Sample 5, with two good units, is read after them to show that a
    // failed read leaves the unpacker usable.
    t.samples = {lengthPrefixed({kIdr}), tooLong, topBit, trailing, lengthPrefixed({kP1, kP2})};
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({t}), &info);
    ASSERT_TRUE(u);
    for (int n = 2; n <= 4; ++n) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_NAL_LENGTH) << "frame " << n;
        expectCleared(r);
    }
    RB_FrameRequest r = request(RB_STREAM_VIDEO, 5);
    ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    EXPECT_EQ(frameBytes(r), annexB({kP1, kP2}));
}

// Samples whose NAL units carry 1-, 2- or 3-byte lengths, as the decoder configuration's
// lengthSizeMinusOne says: every unit comes back behind a 4-byte start code.
class NalLengthSizeTest : public ::testing::TestWithParam<int>
{
};

TEST_P(NalLengthSizeTest, UnitsComeBackBehindStartCodes)
{
    const int lengthSize = GetParam();
    TrackSpec t = h264Track();
    // Byte 4 of the avcC record holds lengthSizeMinusOne in its low two bits, and the six reserved
    // bits above are set. A length size of 2 gives 0xFC | 1 = 0xFD.
    t.config[4] = uint8_t(0xFC | (lengthSize - 1));
    // A zero-length unit still comes back as a start code with nothing after it.
    const Bytes empty;
    t.samples = {lengthPrefixed({kIdr}, lengthSize), lengthPrefixed({kP1, kP2, empty, kP1}, lengthSize),
                 lengthPrefixed({kSps, kPps, kIdr}, lengthSize), lengthPrefixed({kP1}, lengthSize)};
    // For sizes 2 to 4 this one byte is a partial length field. For size 1 it is a full length of
    // 127 with no bytes behind it. Either way the read must fail.
    t.samples[3].push_back(0x7F); // a length field cut short
    // Sample 3 is a sync sample that carries its own parameter sets, so it matches frame 1's
    // output without a second prefix.
    t.keys = {1, 3};
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({t}), &info);
    ASSERT_TRUE(u);
    const Bytes expected[] = {annexB({kSps, kPps, kIdr}), annexB({kP1, kP2, empty, kP1}),
                              annexB({kSps, kPps, kIdr})};
    // Out of order, so that a longer frame follows a shorter one in the same buffer.
    for (int n : {2, 1, 3, 2}) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "frame " << n;
        EXPECT_EQ(frameBytes(r), expected[n - 1]) << "frame " << n;
    }
    RB_FrameRequest r = request(RB_STREAM_VIDEO, 4);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_NAL_LENGTH);
    expectCleared(r);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NalLengthSizeTest, ::testing::Values(1, 2, 3, 4));

// Fragments after a movie with samples of its own: per-sample durations, sizes and flags,
// a second track fragment whose data follows the first one's, decode times that go on from
// the movie's.
TEST(Unpacker, FragmentRunsResolvedAgainstTheRunsBefore)
{
    const Bytes kIdr2{0x65, 0x88, 0x84, 0x77};
    const Bytes kP3{0x41, 0x9A, 0x33};
    const Bytes kP4{0x41, 0x9A, 0x44, 0x44};
    const std::vector<Bytes> first = {lengthPrefixed({kIdr2}), lengthPrefixed({kP3}), lengthPrefixed({kIdr})};
    const Bytes second = lengthPrefixed({kP4});
    // Builds a full box: a word with version 0 and the flags in the low 24 bits, then the given
    // 32-bit words.
    const auto withFlags = [](const char *type, uint32_t flags, const std::vector<uint32_t> &words) {
        Bytes p;
        putBe32(p, flags);
        for (uint32_t w : words)
            putBe32(p, w);
        return box(type, p);
    };
    // Sample flags: depends-on value 2 (no dependency) marks a sync sample. nonKey sets depends-on
    // 1 and the non-sync bit 0x00010000.
    const uint32_t key = 0x02000000;
    const uint32_t nonKey = 0x01010000;
    const auto fragment = [&](uint32_t dataOffset) {
        // Track 0 (the built track's ID); the first run has its own data offset, the second
        // track fragment none: its data follows the first one's.
        Bytes traf = withFlags("tfhd", 0, {0});
        // Flags 0x701 mean data offset (0x1), then per-sample duration (0x100), size (0x200) and
        // flags (0x400). Durations at 90000 per second are 1800 = 20 ms, 5400 = 60 ms and 3600 =
        // 40 ms.
        append(traf, withFlags("trun", 0x000701, {3, dataOffset, 1800, uint32_t(first[0].size()), key,
                                                  5400, uint32_t(first[1].size()), nonKey,
                                                  3600, uint32_t(first[2].size()), key}));
        Bytes traf2 = withFlags("tfhd", 0, {0});
        // Flags 0x600 give only size and flags. With no data offset, this run's data begins where
        // the previous track fragment's data ended, just after the three first samples.
        append(traf2, withFlags("trun", 0x000600, {1, uint32_t(second.size()), nonKey}));
        Bytes moof = box("traf", traf);
        append(moof, box("traf", traf2));
        return box("moof", moof);
    };
    Bytes mdat;
    for (const Bytes &b : first)
        append(mdat, b);
    append(mdat, second);
    Bytes file = buildMp4({h264Track()});
    // The data offset counts from the moof start. The moof's size does not depend on the offset
    // value, so fragment(0).size() plus the 8-byte mdat header points at the first sample byte.
    append(file, fragment(uint32_t(fragment(0).size() + 8)));
    append(file, box("mdat", mdat));

    RB_MediaInfo info;
    UnpackerPtr u = openBytes(file, &info);
    ASSERT_TRUE(u);
    // The movie's 3 samples plus the fragment's 3 + 1.
    ASSERT_EQ(info.videoFrames, 7);
    // The fragment's decode times continue at 120 ms, where the movie's three 40 ms samples end.
    // After that they go 120 + 20 = 140, + 60 = 200, + 40 = 240. Fragment IDR samples also get the
    // configuration's parameter sets.
    const struct { Bytes frame; int64_t ms; int key; } expected[] = {
        {annexB({kSps, kPps, kIdr}), 0, 1}, {annexB({kP1}), 40, 0}, {annexB({kP2}), 80, 0},
        {annexB({kSps, kPps, kIdr2}), 120, 1}, {annexB({kP3}), 140, 0},
        {annexB({kSps, kPps, kIdr}), 200, 1}, {annexB({kP4}), 240, 0},
    };
    for (int n = 1; n <= 7; ++n) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "frame " << n;
        EXPECT_EQ(frameBytes(r), expected[n - 1].frame) << "frame " << n;
        EXPECT_EQ(int64_t(r.timestamp), expected[n - 1].ms) << "frame " << n;
        EXPECT_EQ(r.keyFrame, expected[n - 1].key) << "frame " << n;
    }
    // Key frames are 1, 4 and 6, across the movie and the fragment. The search follows the same
    // strict before/after rule.
    EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), 4, 0), 1);
    EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), 5, 0), 4);
    EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), 4, 1), 6);
    EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), 6, 1), -1);
}

TEST(Unpacker, ArgumentsAndStreams)
{
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({h264Track()}), &info);
    ASSERT_TRUE(u);
    // Frame numbers start at 1. Frame 0 is an argument error, while 4 (past 3) and −1 further down
    // are range errors.
    RB_FrameRequest r = request(RB_STREAM_VIDEO, 0);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_ARGUMENT);
    expectCleared(r);
    r = request(RB_STREAM_VIDEO, 1);
    EXPECT_EQ(RB_UnpkgOneFrame(nullptr, &r), RB_ERR_ARGUMENT);
    expectCleared(r);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), nullptr), RB_ERR_ARGUMENT);
    r = request(RB_STREAM_VIDEO, 4);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_FRAME_RANGE);
    r = request(RB_STREAM_VIDEO, -1);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_FRAME_RANGE);
    // A missing audio track gives 0 with outputs cleared.
    r = request(RB_STREAM_AUDIO, 1); // no audio track
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 0);
    expectCleared(r);
    // An unknown stream type succeeds with an empty frame.
    r = request(7, 1); // other stream types: an empty frame
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    expectCleared(r);
    EXPECT_EQ(RB_UnpkgKeyFrame(nullptr, 1, 1), RB_NAV_INVALID);
    EXPECT_EQ(RB_PkgGetAudioSampleId(nullptr, 1, nullptr, nullptr), RB_NAV_INVALID);
    // Open requires an info pointer, even for a valid file.
    EXPECT_EQ(RB_OpenUnpkg(dataPath("ffmpeg_h264.mp4").c_str(), nullptr, 0), nullptr);
    // Closing null must be accepted without effect.
    RB_CloseUnpkg(nullptr);
}

TEST(Unpacker, AudioOnlyFileOpensAndVideoReadsReturnZero)
{
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({alawTrack(30)}), &info);
    ASSERT_TRUE(u);
    EXPECT_STREQ(info.videoType, "");
    EXPECT_EQ(info.videoFrames, 0);
    EXPECT_STREQ(info.audioType, "alaw");
    EXPECT_EQ(info.audioFrames, 30);
    RB_FrameRequest r = request(RB_STREAM_VIDEO, 1);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 0);
    // With no video, key frame search is invalid.
    EXPECT_EQ(RB_UnpkgKeyFrame(u.get(), 0, 1), RB_NAV_INVALID);
    r = request(RB_STREAM_AUDIO, 30);
    ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    EXPECT_EQ(frameBytes(r), Bytes(320, 29));
    // Frame 30 starts after 29 frames of 40 ms (320 ticks at 8000 Hz).
    EXPECT_EQ(int64_t(r.timestamp), 29 * 40);
    r = request(RB_STREAM_AUDIO, 31);
    EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), RB_ERR_FRAME_RANGE);
}

TEST(Unpacker, AudioLookUpBeforeTheFirstAudioTimeGivesFrameOne)
{
    TrackSpec audio = alawTrack(10);
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({h264Track(), audio}), &info);
    ASSERT_TRUE(u);
    int64_t v = -1;
    int64_t a = -1;
    // Video frame 1 at 0 ms maps to audio frame 1.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 1, &v, &a), 1);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a, 0);
    // Video frame 3 at 80 ms maps to audio frame 3, which starts at 2 × 40 ms.
    EXPECT_EQ(RB_PkgGetAudioSampleId(u.get(), 3, &v, &a), 3); // 80 ms
    EXPECT_EQ(a, 80);
}

TEST(Unpacker, SeveralSamplesPerChunk)
{
    TrackSpec t = h264Track();
    t.samples.push_back(lengthPrefixed({kP2, kP1}));
    // Four samples go into chunks of 3 and 1. Frame 3 starts at its chunk's offset plus the sizes
    // of frames 1 and 2, and frame 4 starts a chunk of its own.
    t.samplesPerChunk = 3;
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({t}), &info);
    ASSERT_TRUE(u);
    RB_FrameRequest r = request(RB_STREAM_VIDEO, 3);
    ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    EXPECT_EQ(frameBytes(r), annexB({kP2}));
    r = request(RB_STREAM_VIDEO, 4);
    ASSERT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1);
    EXPECT_EQ(frameBytes(r), annexB({kP2, kP1}));
}

TEST(Unpacker, CheckFile)
{
    EXPECT_EQ(RB_CheckFile(dataPath("ffmpeg_h264.mp4").c_str(), nullptr), 0);
    // Seeded with 7 so that any field the call writes shows a change.
    int result[2] = {7, 7};
    // A null result array gives 0. With an array the call gives 1, and result[0] is 1 only for the
    // video MP4. The script, a missing file and an audio-only file all give 0.
    EXPECT_EQ(RB_CheckFile(dataPath("ffmpeg_h264.mp4").c_str(), result), 1);
    EXPECT_EQ(result[0], 1);
    EXPECT_EQ(result[1], 0);
    result[0] = result[1] = 7;
    EXPECT_EQ(RB_CheckFile(dataPath("make_vectors.sh").c_str(), result), 1);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[1], 0);
    EXPECT_EQ(RB_CheckFile(tempPath("missing.mp4").c_str(), result), 1);
    EXPECT_EQ(result[0], 0);
    const std::string audioOnly = tempPath("audio.mp4");
    writeBytes(audioOnly, buildMp4({alawTrack(3)}));
    EXPECT_EQ(RB_CheckFile(audioOnly.c_str(), result), 1);
    EXPECT_EQ(result[0], 0);
}

// --- damaged tables: refused at open, never trusted ------------------------------------

struct DamagedCase
{
    const char *name;
    // Changes the spec before buildMp4 so that one table is damaged.
    void (*damage)(TrackSpec &);
};

class DamagedTableTest : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedTableTest, OpenFails)
{
    TrackSpec t = h264Track();
    GetParam().damage(t);
    RB_MediaInfo info;
    // The info struct is pre-filled with 0x5A, and a failed open must leave it all zero.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_FALSE(openBytes(buildMp4({t}), &info));
    const RB_MediaInfo zero = {};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

// A full box whose count promises `count` entries, followed by only entryBytes zero bytes.
Bytes countOnly(const char *type, uint32_t count, size_t entryBytes)
{
    Bytes p;
    putBe32(p, count);
    p.insert(p.end(), entryBytes, 0);
    return fullBox(type, p);
}

// Each count times its entry size goes past 2^32. For example 0x15555556 × 12 = 0x100000008, which
// wraps to 8 in 32 bits, and 0x40000001 × 4 wraps to 4, exactly the bytes supplied. A size check
// done in 32 bits would accept them, yet open must fail.
INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedTableTest,
    ::testing::Values(
        DamagedCase{"SttsCountOutrunsBox", [](TrackSpec &t) { t.rawStts = countOnly("stts", 0x20000000, 8); }},
        DamagedCase{"StscCountOutrunsBox", [](TrackSpec &t) { t.rawStsc = countOnly("stsc", 0x15555556, 12); }},
        DamagedCase{"StcoCountOutrunsBox", [](TrackSpec &t) { t.rawStco = countOnly("stco", 0x40000001, 4); }},
        DamagedCase{"StssCountOutrunsBox", [](TrackSpec &t) { t.rawStss = countOnly("stss", 0xFFFFFFFF, 4); }},
        DamagedCase{"StszCountOutrunsBox", [](TrackSpec &t) {
            Bytes p;
            // Sample size 0 means a per-sample table, and 0x40000000 sizes are promised with none
            // stored.
            putBe32(p, 0);
            putBe32(p, 0x40000000);
            t.rawStsz = fullBox("stsz", p);
        }},
        DamagedCase{"MoreSamplesThanSizes", [](TrackSpec &t) {
            Bytes p;
            // One entry claims 0x7FFFFFFF samples of delta 1, while stsz holds three sizes.
            putBe32(p, 1);
            putBe32(p, 0x7FFFFFFF);
            putBe32(p, 1);
            t.rawStts = fullBox("stts", p);
        }},
        DamagedCase{"SampleCountAboveIntRange", [](TrackSpec &t) {
            Bytes p;
            // Two entries of 0xFFFFFFFF samples add up to 0x1FFFFFFFE, above int range.
            putBe32(p, 2);
            putBe32(p, 0xFFFFFFFF);
            putBe32(p, 1);
            putBe32(p, 0xFFFFFFFF);
            putBe32(p, 1);
            t.rawStts = fullBox("stts", p);
        }},
        DamagedCase{"FixedSizeSamplesBeyondTheFile", [](TrackSpec &t) {
            Bytes p;
            // A fixed size of 0x10000000 bytes for each of 3 samples lies far past the end of the
            // small file.
            putBe32(p, 0x10000000);
            putBe32(p, 3);
            t.rawStsz = fullBox("stsz", p);
        }},
        DamagedCase{"NoDecoderConfiguration", [](TrackSpec &t) { t.configType = nullptr; }}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST(Unpacker, SamplesPlacedOutsideTheFileAreNotRead)
{
    TrackSpec t = h264Track();
    Bytes stco;
    putBe32(stco, 3);
    // Chunk 1 points far beyond the file, chunk 2 at offset 0 and chunk 3 at 40.
    putBe32(stco, 0xFFFFFFF0u); // far beyond the end
    putBe32(stco, 0);
    putBe32(stco, 40);
    t.rawStco = fullBox("stco", stco);
    // A chunk table with two runs where the second starts before the first.
    Bytes stsc;
    // Entries are {first chunk 2, 1 sample, description 1} and {first chunk 1, 2 samples,
    // description 1}.
    putBe32(stsc, 2);
    for (uint32_t v : {2u, 1u, 1u, 1u, 2u, 1u})
        putBe32(stsc, v);
    t.rawStsc = fullBox("stsc", stsc);
    RB_MediaInfo info;
    UnpackerPtr u = openBytes(buildMp4({t}), &info);
    ASSERT_TRUE(u);
    for (int n = 1; n <= 3; ++n) {
        RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
        const int result = RB_UnpkgOneFrame(u.get(), &r);
        // Acceptable results are no frame, a frame, or a NAL length error. Anything else, or a
        // crash, fails, and every result other than 1 must clear the outputs.
        EXPECT_TRUE(result == 0 || result == 1 || result == RB_ERR_NAL_LENGTH) << result;
        if (result != 1)
            expectCleared(r);
    }
}

TEST(Unpacker, TruncatedFileEitherFailsToOpenOrReadsWhatItHolds)
{
    const Bytes full = readBytes(dataPath("ffmpeg_h264.mp4"));
    // ffmpeg writes the movie box after the samples: a cut inside the samples loses it, a
    // cut in its last box (metadata) leaves the tables whole and every frame readable.
    int opened = 0;
    // Cut points: empty, inside the first box header, at byte 40, halfway, and 9 bytes short of
    // the end.
    for (size_t cut : {size_t(0), size_t(7), size_t(40), full.size() / 2, full.size() - 9}) {
        RB_MediaInfo info;
        UnpackerPtr u = openBytes(Bytes(full.begin(), full.begin() + std::ptrdiff_t(cut)), &info);
        if (!u)
            continue;
        ++opened;
        // A cut file that opens must still report all 50 frames.
        EXPECT_EQ(info.videoFrames, 50) << "cut at " << cut;
        for (int n = 1; n <= info.videoFrames; ++n) {
            RB_FrameRequest r = request(RB_STREAM_VIDEO, n);
            EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "cut at " << cut << ", frame " << n;
        }
    }
    // Only the cut 9 bytes short of the end opens.
    EXPECT_EQ(opened, 1);
}
