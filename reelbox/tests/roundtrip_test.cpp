// Files written by our packager read back through both readers: every frame equal to what
// was packaged (key frames behind the parameter sets of the sample description), key flags,
// times and the audio look-ups.
#include "access_units.h"
#include "reader_test_support.h"
#include "reelbox.h"

#include <gtest/gtest.h>

#include <string>

using namespace rbtest;
using REELBOX::VideoCodec;

namespace {

using NalList = std::vector<Bytes>;

// Copies each span that splitNalUnits reports as one entry, so NAL lists taken from different
// buffers compare element by element.
NalList nalsOf(const uint8_t *data, size_t size)
{
    NalList out;
    for (const REELBOX::NalSpan &n : REELBOX::splitNalUnits(data, size))
        out.emplace_back(data + n.begin, data + n.end);
    return out;
}

// The type comes from the header's first byte, so the NAL unit must not be empty.
int typeOf(VideoCodec codec, const Bytes &nal)
{
    return REELBOX::nal::type(codec, nal[0]);
}

// withAudio adds one A-law frame per video frame; paramsAtOpen hands the first unit's SPS and PPS
// to RB_OpenPackage instead of leaving the writer to collect them.
struct RoundTripCase
{
    const char *name;
    VideoCodec codec;
    bool withAudio;
    bool paramsAtOpen;
};

// What the readers should give back for one packaged access unit.
struct ExpectedFrame
{
    NalList nals;
    bool key = false;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    // 110 frames are packaged: the unpacker sees all of them, but the index holds only frames 1 to
    // 100, and frames 101 to 110 stay a partial block.
    static constexpr int kFrames = 110; // the index keeps whole blocks of 25: 100 frames
    // Caller time of frame 1, spaced 40 ms to match 25 fps; the unpacker reports 40 * k from its
    // time table, while the index reports kStart + 40 * k.
    static constexpr int64_t kStart = 1000;

    // Runs before each test: it cuts the first 110 access units, builds what each reader should
    // return, then writes rt.mp4 and rt.kix; a failed ASSERT here ends the test before any
    // reading.
    void SetUp() override
    {
        const RoundTripCase &c = GetParam();
        const bool h265 = c.codec == VideoCodec::H265;
        m_stream = readBytes(h265 ? vectorPath("small.h265") : vectorPath("small.h264"));
        m_audio = readBytes(vectorPath("small.alaw"));
        const auto units = REELBOX::splitAccessUnits(c.codec, m_stream.data(), m_stream.size());
        ASSERT_GE(units.size(), size_t(kFrames));
        for (int k = 0; k < kFrames; ++k)
            m_units.emplace_back(m_stream.begin() + std::ptrdiff_t(units[k].begin),
                                 m_stream.begin() + std::ptrdiff_t(units[k].end));

        // Parameter sets of the first unit: the SPS and PPS given at open, or the ones the
        // writer collects from the stream (H.265 also its VPS).
        NalList prefix;
        // Within the first unit, sps and pps keep the last NAL of each type, and prefix keeps
        // every parameter set in stream order.
        Bytes sps, pps;
        for (const Bytes &nal : nalsOf(m_units[0].data(), m_units[0].size())) {
            const int t = typeOf(c.codec, nal);
            const bool isSps = t == (h265 ? REELBOX::nal::kH265Sps : REELBOX::nal::kH264Sps);
            const bool isPps = t == (h265 ? REELBOX::nal::kH265Pps : REELBOX::nal::kH264Pps);
            if (isSps)
                sps = nal;
            if (isPps)
                pps = nal;
            if (isSps || isPps || (h265 && t == REELBOX::nal::kH265Vps))
                prefix.push_back(nal);
        }
        // Parameters given at open are the SPS and the PPS: the index keeps them as they are;
        // the H.265 VPS, which only the stream carries, is taken from it in front of them.
        m_indexPrefix = c.paramsAtOpen && !h265 ? NalList{sps, pps} : prefix;

        for (const Bytes &unit : m_units) {
            NalList nals = nalsOf(unit.data(), unit.size());
            ExpectedFrame e;
            // Only the last NAL's type decides the key flag; units whose first NAL fails this
            // check are expected byte for byte and never flagged key.
            if (REELBOX::nal::opensParameterSets(c.codec, nals.front()[0])) {
                // The sample is the last NAL unit; the parameter sets in front are dropped.
                e.key = REELBOX::nal::isKey(c.codec, typeOf(c.codec, nals.back()));
                e.nals = e.key ? prefix : NalList();
                e.nals.push_back(nals.back());
            } else {
                e.nals = nals;
            }
            m_expected.push_back(e);
            // The frame is pushed to m_expected before this edit, so the MP4 reader expects the
            // stream's prefix while the index reader expects m_indexPrefix; for H.264 at open that
            // is exactly {SPS, PPS}.
            if (e.key) { // the index puts its own ParamSetBlock in front
                e.nals.erase(e.nals.begin(), e.nals.end() - 1);
                e.nals.insert(e.nals.begin(), m_indexPrefix.begin(), m_indexPrefix.end());
            }
            m_expectedFromIndex.push_back(e);
        }

        m_mp4 = tempPath("rt.mp4");
        m_kix = tempPath("rt.kix");
        RB_VideoParams params = {};
        params.width = 160;
        params.height = 120;
        params.frameRate = 25;
        if (c.paramsAtOpen) {
            params.sps = sps.data();
            params.spsLength = int(sps.size());
            params.pps = pps.data();
            params.ppsLength = int(pps.size());
        }
        // The mask always names A-law; whether an audio track exists is decided by the withAudio
        // argument.
        const int codecs = (h265 ? RB_VIDEO_H265 : RB_VIDEO_H264) | RB_AUDIO_ALAW;
        RB_Package *p = RB_OpenPackage(&params, 1, c.withAudio, m_mp4.c_str(), m_kix.c_str(), codecs);
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < kFrames; ++k) {
            Bytes frame = m_units[k];
            // A unit that opens with 00 00 01 has a 1 at byte 2, and one leading zero makes it 00
            // 00 00 01; this needs at least three bytes.
            if (frame[2] == 1) // the packager wants a 4-byte start code
                frame.insert(frame.begin(), 0);
            // Video and audio of step k share one time, for example 1080 for k = 2.
            RB_PackFrame f = {RB_STREAM_VIDEO, frame.data(), int(frame.size()), 0, kStart + 40 * k};
            ASSERT_EQ(RB_PackageOneFrame(p, &f), 1);
            if (c.withAudio) {
                // 320 A-law bytes at G.711's 8000 one-byte samples per second span the 40 ms of
                // one video frame.
                Bytes a = audioFrame(k);
                RB_PackFrame af = {RB_STREAM_AUDIO, a.data(), int(a.size()), 0, kStart + 40 * k};
                ASSERT_EQ(RB_PackageOneFrame(p, &af), 1);
            }
        }
        // Closing finishes both files; the readers in the tests open them only after SetUp
        // returns.
        RB_ClosePackage(p);
    }

    static std::string vectorPath(const char *name)
    {
        return std::string(REELBOX_TEST_DATA_DIR) + "/../vectors/" + name;
    }

    // Slice k of the audio vector; frame 110 needs the vector to hold at least 35200 bytes.
    Bytes audioFrame(int k) const
    {
        return Bytes(m_audio.begin() + 320 * k, m_audio.begin() + 320 * (k + 1));
    }

    // k is zero-based, while the messages and the readers count frames from 1.
    void expectFrame(const RB_FrameRequest &r, int k, bool fromIndex = false) const
    {
        const ExpectedFrame &e = (fromIndex ? m_expectedFromIndex : m_expected)[k];
        ASSERT_GE(r.size, 4);
        EXPECT_EQ(Bytes(r.data, r.data + 4), (Bytes{0, 0, 0, 1})) << "frame " << k + 1;
        EXPECT_EQ(nalsOf(r.data, size_t(r.size)), e.nals) << "frame " << k + 1;
        // Only the low byte of keyFrame is taken as the flag.
        EXPECT_EQ(r.keyFrame & 0xFF, e.key ? 1 : 0) << "frame " << k + 1;
    }

    Bytes m_stream;
    Bytes m_audio;
    std::vector<Bytes> m_units;
    NalList m_indexPrefix;
    std::vector<ExpectedFrame> m_expected;
    std::vector<ExpectedFrame> m_expectedFromIndex;
    std::string m_mp4;
    std::string m_kix;
};

TEST_P(RoundTripTest, UnpackerReadsBackWhatWasPackaged)
{
    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(m_mp4.c_str(), &info, 0);
    ASSERT_NE(u, nullptr);
    const bool h265 = GetParam().codec == VideoCodec::H265;
    EXPECT_STREQ(info.videoType, h265 ? "hev1" : "avc1");
    EXPECT_EQ(info.videoFrames, kFrames);
    EXPECT_EQ(info.width, 160);
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_STREQ(info.audioType, GetParam().withAudio ? "alaw" : "");
    EXPECT_EQ(info.audioFrames, GetParam().withAudio ? kFrames : 0);

    for (int k = 0; k < kFrames; ++k) {
        // Frame numbers are 1-based; the remaining fields are outputs filled by the read.
        RB_FrameRequest r = {RB_STREAM_VIDEO, k + 1, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(u, &r), 1);
        expectFrame(r, k);
        EXPECT_EQ(int64_t(r.timestamp), 40 * k); // from the time table: the first frame plays at 0
        if (!GetParam().withAudio)
            continue;
        RB_FrameRequest a = {RB_STREAM_AUDIO, k + 1, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(u, &a), 1);
        EXPECT_EQ(Bytes(a.data, a.data + a.size), audioFrame(k));
        EXPECT_EQ(int64_t(a.timestamp), 40 * k);
        int64_t vt = -1, at = -1;
        // Video frame k + 1 maps to audio sample k + 1, and both times come back equal because
        // both were packaged at the same time.
        EXPECT_EQ(RB_PkgGetAudioSampleId(u, k + 1, &vt, &at), k + 1);
        EXPECT_EQ(vt, 40 * k);
        EXPECT_EQ(at, 40 * k);
    }
    // The expected results place key frames 25 apart (1, 26, 51, 76, 101), with the start frame
    // itself excluded. A forward search from 0 gives 1 and from 1 gives 26; a backward search from
    // 60 gives 51; a forward search from 101 finds nothing within 110 frames.
    EXPECT_EQ(RB_UnpkgKeyFrame(u, 0, 1), 1);
    EXPECT_EQ(RB_UnpkgKeyFrame(u, 1, 1), 26);
    EXPECT_EQ(RB_UnpkgKeyFrame(u, 60, 0), 51);
    EXPECT_EQ(RB_UnpkgKeyFrame(u, 101, 1), -1);
    RB_CloseUnpkg(u);
}

TEST_P(RoundTripTest, IndexReaderReadsBackWhatWasPackaged)
{
    RB_IndexInfo info;
    RB_IndexReader *r = RB_OpenFile(m_mp4.c_str(), nullptr, m_kix.c_str(), &info);
    ASSERT_NE(r, nullptr);
    const bool h265 = GetParam().codec == VideoCodec::H265;
    EXPECT_EQ(info.hasVideo, 1);
    // The codec tag is compared as exactly four characters.
    EXPECT_EQ(std::string(info.videoCodec, 4), h265 ? "hev1" : "avc1");
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 120);
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_EQ(info.videoFrames, 100);
    EXPECT_EQ(info.hasAudio, GetParam().withAudio ? 1 : 0);
    EXPECT_EQ(info.audioFrames, GetParam().withAudio ? 100 : 0);

    // Only the 100 indexed frames are read; frame 101 is checked separately below.
    for (int k = 0; k < 100; ++k) {
        RB_FrameRequest f = {RB_STREAM_VIDEO, k + 1, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_ReadFile(r, &f), 1) << k + 1;
        expectFrame(f, k, true);
        EXPECT_EQ(int64_t(f.timestamp), kStart + 40 * k); // the caller's time, kept in the index
        if (!GetParam().withAudio)
            continue;
        RB_FrameRequest a = {RB_STREAM_AUDIO, k + 1, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_ReadFile(r, &a), 1);
        EXPECT_EQ(Bytes(a.data, a.data + a.size), audioFrame(k));
        int64_t vt = -1, at = -1;
        EXPECT_EQ(RB_KixGetAudioSampleId(r, k + 1, &vt, &at), k + 1);
        EXPECT_EQ(vt, kStart + 40 * k);
        EXPECT_EQ(at, kStart + 40 * k);
    }
    RB_FrameRequest past = {RB_STREAM_VIDEO, 101, nullptr, 0, 0, 0};
    EXPECT_EQ(RB_ReadFile(r, &past), 0); // its block of 25 never reached the index
    EXPECT_EQ(RB_ReadKeyFrame(r, 0, 1), 1);
    // A backward search from frame 1 excludes frame 1 itself, so nothing earlier is found.
    EXPECT_EQ(RB_ReadKeyFrame(r, 1, 0), -1);
    EXPECT_EQ(RB_ReadKeyFrame(r, 1, 1), 26);
    EXPECT_EQ(RB_ReadKeyFrame(r, 60, 0), 51);
    EXPECT_EQ(RB_ReadKeyFrame(r, 80, 1), -1); // the key frame 101 is not indexed
    RB_CloseFile(r);
}

// Four cases, each named by its name field; H.264 with parameters given at open is the only case
// without audio.
INSTANTIATE_TEST_SUITE_P(
    Packages, RoundTripTest,
    ::testing::Values(RoundTripCase{"H264CollectedWithAudio", VideoCodec::H264, true, false},
                      RoundTripCase{"H264AtOpen", VideoCodec::H264, false, true},
                      RoundTripCase{"H265CollectedWithAudio", VideoCodec::H265, true, false},
                      RoundTripCase{"H265AtOpenWithAudio", VideoCodec::H265, true, true}),
    [](const ::testing::TestParamInfo<RoundTripCase> &info) { return std::string(info.param.name); });

} // namespace
