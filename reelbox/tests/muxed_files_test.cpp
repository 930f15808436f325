// The MP4 reader on files muxed by ffmpeg in the shapes other tools write, each frame
// compared with what ffprobe read from the same file (tests/data/make_muxed_vectors.sh):
// presentation time, key flag and size of every video frame, time and size of every audio
// frame, in file order.
#include "reader_test_support.h"
#include "reelbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace rbtest;

namespace {

struct UnpackerCloser
{
    void operator()(RB_Unpacker *u) const { RB_CloseUnpkg(u); }
};
using UnpackerPtr = std::unique_ptr<RB_Unpacker, UnpackerCloser>;

struct Packet
{
    int64_t ms;
    int key;
    int size;
};

struct Probe
{
    std::vector<Packet> video;
    std::vector<Packet> audio;
};

Probe readProbe(const std::string &path)
{
    Probe probe;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        Packet p{0, 0, 0};
        fields >> kind >> p.ms;
        if (kind == "v") {
            fields >> p.key >> p.size;
            probe.video.push_back(p);
        } else {
            fields >> p.size;
            probe.audio.push_back(p);
        }
    }
    return probe;
}

struct MuxedFile
{
    const char *name;
    const char *videoType;
    const char *audioType;
    bool h265;
    // What ffprobe adds to every presentation time: with negative composition offsets
    // ffmpeg's demuxer shifts them all by the largest one so that none precedes its decode
    // time. The file (no edit list) presents its first frame at 0, as the muxer meant.
    int64_t ffprobeShiftMs;
};

std::ostream &operator<<(std::ostream &os, const MuxedFile &f)
{
    return os << f.name;
}

class MuxedFileTest : public ::testing::TestWithParam<MuxedFile>
{
protected:
    void SetUp() override
    {
        const MuxedFile &f = GetParam();
        probe = readProbe(dataPath(std::string(f.name) + ".packets"));
        ASSERT_FALSE(probe.video.empty());
        unpacker.reset(RB_OpenUnpkg(dataPath(std::string(f.name) + ".mp4").c_str(), &info, 0));
        ASSERT_TRUE(unpacker);
    }

    Probe probe;
    RB_MediaInfo info;
    UnpackerPtr unpacker;
};

TEST_P(MuxedFileTest, MediaInfo)
{
    const MuxedFile &f = GetParam();
    EXPECT_STREQ(info.videoType, f.videoType);
    EXPECT_EQ(info.width, 160);
    EXPECT_EQ(info.height, 120);
    EXPECT_EQ(info.videoFrames, int(probe.video.size()));
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_STREQ(info.audioType, f.audioType);
    EXPECT_EQ(info.audioFrames, int(probe.audio.size()));
}

TEST_P(MuxedFileTest, EveryVideoFrameAsFfprobeReadsIt)
{
    const bool h265 = GetParam().h265;
    for (size_t i = 0; i < probe.video.size(); ++i) {
        const Packet &p = probe.video[i];
        RB_FrameRequest r = {RB_STREAM_VIDEO, int(i + 1), nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker.get(), &r), 1) << "frame " << i + 1;
        EXPECT_EQ(int64_t(r.timestamp), p.ms - GetParam().ffprobeShiftMs) << "frame " << i + 1;
        EXPECT_EQ(r.keyFrame, p.key) << "frame " << i + 1;
        ASSERT_GE(r.size, 5);
        EXPECT_EQ(Bytes(r.data, r.data + 4), (Bytes{0, 0, 0, 1}));
        if (p.key) {
            // Parameter sets in front: the frame decodes on its own.
            const int type = h265 ? (r.data[4] >> 1) & 0x3F : r.data[4] & 0x1F;
            EXPECT_EQ(type, h265 ? 32 : 7) << "frame " << i + 1;
            EXPECT_GT(r.size, p.size);
        } else {
            EXPECT_EQ(r.size, p.size) << "frame " << i + 1;
        }
    }
}

TEST_P(MuxedFileTest, EveryAudioFrameAsFfprobeReadsIt)
{
    for (size_t i = 0; i < probe.audio.size(); ++i) {
        const Packet &p = probe.audio[i];
        RB_FrameRequest r = {RB_STREAM_AUDIO, int(i + 1), nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker.get(), &r), 1) << "audio " << i + 1;
        EXPECT_EQ(int64_t(r.timestamp), p.ms) << "audio " << i + 1;
        EXPECT_EQ(r.size, p.size) << "audio " << i + 1;
    }
}

TEST_P(MuxedFileTest, KeyFrameSearchFollowsTheKeyFlags)
{
    std::vector<int> keys;
    for (size_t i = 0; i < probe.video.size(); ++i) {
        if (probe.video[i].key)
            keys.push_back(int(i + 1));
    }
    ASSERT_FALSE(keys.empty());
    RB_Unpacker *u = unpacker.get();
    EXPECT_EQ(RB_UnpkgKeyFrame(u, 0, 1), keys.front());
    const unsigned frames = unsigned(probe.video.size());
    for (unsigned n = 1; n <= frames; ++n) {
        int before = -1;
        int after = -1;
        for (int k : keys) {
            if (k < int(n))
                before = k;
            if (k > int(n) && after < 0)
                after = k;
        }
        EXPECT_EQ(RB_UnpkgKeyFrame(u, n, 0), before) << n;
        EXPECT_EQ(RB_UnpkgKeyFrame(u, n, 1), after) << n;
    }
    EXPECT_EQ(RB_UnpkgKeyFrame(u, frames + 1, 1), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, MuxedFileTest,
    ::testing::Values(MuxedFile{"muxed_intra", "avc1", "", false, 0},
                      MuxedFile{"muxed_bframes_aac", "avc1", "mp4a", false, 0},
                      MuxedFile{"muxed_delayed", "avc1", "mp4a", false, 0},
                      MuxedFile{"frag_empty_moov_aac", "avc1", "mp4a", false, 0},
                      MuxedFile{"frag_moov_first", "avc1", "", false, 0},
                      MuxedFile{"frag_h265_moof_base", "hvc1", "", true, 80}),
    [](const ::testing::TestParamInfo<MuxedFile> &info) { return std::string(info.param.name); });

// An audio frame for a video frame: by presentation time, the video's edit and the audio's
// priming both taken into account.
TEST(MuxedFile, AudioForAVideoFrameByPresentationTime)
{
    RB_MediaInfo info;
    UnpackerPtr u(RB_OpenUnpkg(dataPath("muxed_delayed.mp4").c_str(), &info, 0));
    ASSERT_TRUE(u);
    const Probe probe = readProbe(dataPath("muxed_delayed.packets"));
    int64_t videoTime = 0;
    int64_t audioTime = 0;
    const int audio = RB_PkgGetAudioSampleId(u.get(), 1, &videoTime, &audioTime);
    EXPECT_EQ(videoTime, probe.video[0].ms);
    EXPECT_EQ(videoTime, 500); // behind the empty edit
    ASSERT_GE(audio, 1);
    EXPECT_EQ(audioTime, probe.audio[size_t(audio - 1)].ms);
    EXPECT_LE(audioTime, videoTime);
    EXPECT_GT(probe.audio[size_t(audio)].ms, videoTime);
}

} // namespace

// A fragmented recording cut short (the recorder stopped mid-fragment): it opens with the
// frames wholly in the file, each of which reads.
TEST(MuxedFile, FragmentedRecordingCutShortKeepsItsWholeFrames)
{
    const Bytes full = readBytes(dataPath("frag_empty_moov_aac.mp4"));
    int previous = 0;
    for (size_t cut = 1300; cut < full.size(); cut += 997) {
        const std::string path = tempPath("cut.mp4");
        writeBytes(path, Bytes(full.begin(), full.begin() + std::ptrdiff_t(cut)));
        RB_MediaInfo info;
        UnpackerPtr u(RB_OpenUnpkg(path.c_str(), &info, 0));
        if (!u)
            continue; // no whole frame yet
        EXPECT_GE(info.videoFrames, previous) << "cut at " << cut;
        EXPECT_LE(info.videoFrames, 50) << "cut at " << cut;
        EXPECT_LT(info.audioFrames, 33) << "cut at " << cut;
        previous = info.videoFrames;
        for (int n = 1; n <= info.videoFrames; ++n) {
            RB_FrameRequest r = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
            EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "cut at " << cut << ", frame " << n;
        }
        for (int n = 1; n <= info.audioFrames; ++n) {
            RB_FrameRequest r = {RB_STREAM_AUDIO, n, nullptr, 0, 0, 0};
            EXPECT_EQ(RB_UnpkgOneFrame(u.get(), &r), 1) << "cut at " << cut << ", audio " << n;
        }
    }
    EXPECT_GT(previous, 25); // cuts inside the second fragment keep its first frames
}
