// Recordings whose packager never closed them, repaired from their frame index: killed with
// SIGKILL at spread moments, each repaired file passes ffprobe and ffmpeg without one error,
// decodes exactly as the source's first frames and holds every frame up to the last index
// block written before the kill. Closed files are left alone; damaged and foreign indexes
// are refused with nothing written.
#include "media_tools.h"
#include "mp4_layout.h"
#include "package_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace REELBOX {
namespace test {
namespace {

namespace fs = std::filesystem;

constexpr int kBlock = 25; // records per index block
constexpr size_t kAudioFrame = 320;

StreamInput streamOf(VideoCodec codec)
{
    StreamInput input;
    input.codec = codec;
    input.video = codec == VideoCodec::H264 ? "small.h264" : "small.h265";
    input.audio = codec == VideoCodec::H264 ? "small.alaw" : "small.ulaw";
    input.audioCodec = codec == VideoCodec::H264 ? RB_AUDIO_ALAW : RB_AUDIO_ULAW;
    return input;
}

// The source's decoded frames, once per stream.
const std::vector<std::string> &sourceChecksums(const std::string &video)
{
    static std::map<std::string, std::vector<std::string>> decoded;
    auto it = decoded.find(video);
    if (it == decoded.end())
        it = decoded.emplace(video, checksums(decodedFrames(vectorPath(video)))).first;
    return it->second;
}

// Packs the stream in a child process that is killed with SIGKILL once it has sent
// `videoFrames` video frames (and the audio frames due before them).
void packUntilKilled(const StreamInput &input, const std::string &mp4, const std::string &kix,
                     size_t videoFrames)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        packStream(input, mp4, kix, [&](size_t sent) {
            if (sent < videoFrames)
                return;
            const char done = 1;
            if (write(ready[1], &done, 1) != 1)
                _exit(3);
            for (;;)
                pause();
        });
        _exit(2); // the kill came too late
    }
    close(ready[1]);
    char done = 0;
    const bool reached = read(ready[0], &done, 1) == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// ffprobe and a full decode by ffmpeg report nothing.
void expectCleanInFfmpeg(const std::string &path)
{
    const CommandResult probe = run("ffprobe -v error -show_format -show_streams '" + path + "'");
    EXPECT_EQ(probe.status, 0);
    for (const std::string &line : lines(probe.output))
        EXPECT_TRUE(line.empty() || line[0] == '[' || line.find('=') != std::string::npos) << line;
    const CommandResult decode = run("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");
}

// The audio frames of the repaired file are the source's first ones.
void expectAudioPrefix(const std::string &mp4, const Bytes &source, int frames)
{
    RB_MediaInfo info;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4.c_str(), &info, 0);
    ASSERT_NE(unpacker, nullptr);
    EXPECT_EQ(info.audioFrames, frames);
    for (int k = 1; k <= frames; ++k) {
        RB_FrameRequest r = {RB_STREAM_AUDIO, k, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker, &r), 1) << "audio " << k;
        const auto from = source.begin() + long(size_t(k - 1) * kAudioFrame);
        EXPECT_TRUE(Bytes(r.data, r.data + r.size) == Bytes(from, from + long(kAudioFrame)))
            << "audio " << k;
    }
    RB_CloseUnpkg(unpacker);
}

// The newest frame of a stream that the index lists: its blocks of records on disk.
int listedFrames(const std::string &kix, char stream)
{
    const Bytes index = readAll(kix);
    int newest = 0;
    for (size_t at = 1024; at + 40 <= index.size(); at += 40) {
        if (index[at] != uint8_t(stream))
            continue;
        uint32_t number = 0; // little-endian at 8
        for (int i = 3; i >= 0; --i)
            number = number << 8 | index[at + 8 + size_t(i)];
        newest = std::max(newest, int(number));
    }
    return newest;
}

struct KillCase {
    VideoCodec codec;
    int videoSent; // video frames sent before the kill
};

class KilledRecording : public ::testing::TestWithParam<KillCase>
{
protected:
    TempDir dir;
    std::string mp4 = dir.file("rec.mp4");
    std::string kix = dir.file("rec.kix");
    std::string repaired = dir.file("repaired.mp4");
};

TEST_P(KilledRecording, RepairsToTheSourcesPrefix)
{
    const KillCase c = GetParam();
    const StreamInput input = streamOf(c.codec);
    packUntilKilled(input, mp4, kix, size_t(c.videoSent));
    if (HasFatalFailure())
        return;
    // Video comes first at equal times, so the audio frame due with the last video frame
    // was not sent.
    const int audioSent = c.videoSent - 1;
    const int videoListed = listedFrames(kix, 'V');
    const int audioListed = listedFrames(kix, 'A');
    // A completed block waits for its frames to leave the media file's buffer: at most one
    // per stream is held back.
    EXPECT_GE(videoListed, c.videoSent / kBlock * kBlock - kBlock);
    EXPECT_GE(audioListed, audioSent / kBlock * kBlock - kBlock);

    int frames[2] = {-1, -1};
    const int result = RB_RepairFile(mp4.c_str(), kix.c_str(), repaired.c_str(), frames);
    if (videoListed == 0) {
        // The media file may not even hold its header yet.
        EXPECT_TRUE(result == RB_REPAIR_NO_FRAMES || result == RB_REPAIR_BAD_MEDIA) << result;
        EXPECT_FALSE(fs::exists(repaired));
        EXPECT_FALSE(fs::exists(repaired + ".part"));
        return;
    }
    ASSERT_EQ(result, RB_REPAIR_DONE);
    EXPECT_FALSE(fs::exists(repaired + ".part"));
    // Every frame the index lists is in the media file.
    EXPECT_EQ(frames[0], videoListed);
    EXPECT_EQ(frames[1], audioListed);
    EXPECT_LE(frames[0], c.videoSent);
    EXPECT_LE(frames[1], audioSent);

    expectCleanInFfmpeg(repaired);
    const std::vector<std::string> &source = sourceChecksums(input.video);
    ASSERT_GE(source.size(), size_t(frames[0]));
    EXPECT_EQ(checksums(decodedFrames(repaired)),
              std::vector<std::string>(source.begin(), source.begin() + frames[0]));
    expectAudioPrefix(repaired, readAll(vectorPath(input.audio)), frames[1]);
}

std::vector<KillCase> killCases()
{
    std::vector<KillCase> cases;
    for (VideoCodec codec : {VideoCodec::H264, VideoCodec::H265}) {
        for (int sent : {1, 24, 25, 26, 51, 99, 137, 176, 224, 250})
            cases.push_back({codec, sent});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledRecording, ::testing::ValuesIn(killCases()),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                             return std::string(info.param.codec == VideoCodec::H264 ? "h264_"
                                                                                     : "h265_") +
                                    std::to_string(info.param.videoSent);
                         });

// A closed recording, then turned back into the state a kill leaves: the movie box gone and
// the media-data size 0 again.
class UnclosedRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(packStream(streamOf(VideoCodec::H264), mp4, kix), 0);
        closed = readAll(mp4);
        const size_t moov = 36 + be32(&closed[36]);
        ASSERT_EQ(std::string(closed.begin() + long(moov) + 4, closed.begin() + long(moov) + 8), "moov");
        writeAll(mp4, unclosed(closed));
        index = readAll(kix);
    }

    int repair(const std::string &in, const std::string &out, int frames[2] = nullptr)
    {
        return RB_RepairFile(in.c_str(), kix.c_str(), out.c_str(), frames);
    }

    TempDir dir;
    std::string mp4 = dir.file("rec.mp4");
    std::string kix = dir.file("rec.kix");
    std::string out = dir.file("out.mp4");
    Bytes closed;
    Bytes index;
};

// The frames the index lists (all but the last partial blocks) come back; a movie box cut
// short (the recorder died while closing) counts as none.
TEST_F(UnclosedRecording, RepairsAlsoWithAMovieBoxCutShort)
{
    int frames[2] = {0, 0};
    ASSERT_EQ(repair(mp4, out, frames), RB_REPAIR_DONE);
    EXPECT_EQ(frames[0], 250);
    EXPECT_EQ(frames[1], 250);
    expectCleanInFfmpeg(out);

    const size_t moov = 36 + be32(&closed[36]);
    writeAll(mp4, Bytes(closed.begin(), closed.begin() + long(moov) + 100));
    ASSERT_EQ(repair(mp4, out, frames), RB_REPAIR_DONE);
    EXPECT_EQ(frames[0], 250);
    expectCleanInFfmpeg(out);
}

// With every frame listed (250 frames fill ten blocks), the repair writes the file the
// packager would have closed: the same bytes but for the creation and modification times.
TEST_F(UnclosedRecording, RepairedFileIsTheClosedOneButForItsTimes)
{
    ASSERT_EQ(repair(mp4, out), RB_REPAIR_DONE);
    const Bytes repaired = readAll(out);
    ASSERT_EQ(repaired.size(), closed.size());
    EXPECT_EQ(differencesButTimes(closed, repaired), std::vector<size_t>());
}

TEST_F(UnclosedRecording, OutputMayReplaceTheInput)
{
    ASSERT_EQ(repair(mp4, mp4), RB_REPAIR_DONE);
    EXPECT_FALSE(fs::exists(mp4 + ".part"));
    expectCleanInFfmpeg(mp4);
    EXPECT_EQ(checksums(decodedFrames(mp4)), sourceChecksums("small.h264"));
}

TEST_F(UnclosedRecording, ClosedFilesAreLeftAlone)
{
    writeAll(mp4, closed);
    int frames[2] = {-1, -1};
    EXPECT_EQ(repair(mp4, out, frames), RB_REPAIR_NOT_NEEDED);
    EXPECT_EQ(frames[0], 0);
    EXPECT_EQ(frames[1], 0);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(readAll(mp4) == closed);
}

// Damaged or foreign indexes: each is refused and nothing is written.
struct IndexDamage {
    const char *name;
    std::function<void(Bytes &index, const Bytes &otherIndex)> apply;
};

void setLe64(Bytes &b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr size_t kRecords = 1024;
constexpr size_t kRecordSize = 40;

class DamagedIndex : public UnclosedRecording, public ::testing::WithParamInterface<IndexDamage>
{
};

TEST_P(DamagedIndex, IsRefusedWithNothingWritten)
{
    // Another recording's index: the same stream shape, other frames (H.265, no audio).
    const std::string otherMp4 = dir.file("other.mp4");
    const std::string otherKix = dir.file("other.kix");
    StreamInput other = streamOf(VideoCodec::H265);
    other.audio.clear();
    ASSERT_EQ(packStream(other, otherMp4, otherKix), 0);
    Bytes damaged = index;
    GetParam().apply(damaged, readAll(otherKix));
    writeAll(kix, damaged);
    int frames[2] = {-1, -1};
    EXPECT_EQ(repair(mp4, out, frames), RB_REPAIR_BAD_INDEX);
    EXPECT_EQ(frames[0], 0);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedIndex,
    ::testing::Values(
        IndexDamage{"another_recordings_index", [](Bytes &b, const Bytes &o) { b = o; }},
        IndexDamage{"header_cut_short", [](Bytes &b, const Bytes &) { b.resize(20); }},
        IndexDamage{"foreign_codec", [](Bytes &b, const Bytes &) { std::copy_n("mp4v", 4, b.begin() + 12); }},
        // The second record claims the bytes of the first.
        IndexDamage{"overlapping_records",
                    [](Bytes &b, const Bytes &) { setLe64(b, kRecords + kRecordSize + 32, 44); }},
        IndexDamage{"record_inside_the_file_type_box",
                    [](Bytes &b, const Bytes &) { setLe64(b, kRecords + 32, 8); }},
        IndexDamage{"record_past_the_media_data",
                    [](Bytes &b, const Bytes &) { setLe64(b, kRecords + 5 * kRecordSize + 32, uint64_t(1) << 40); }},
        IndexDamage{"record_missing",
                    [](Bytes &b, const Bytes &) { b[kRecords + 3 * kRecordSize + 8] = 99; }}),
    [](const ::testing::TestParamInfo<IndexDamage> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace REELBOX
