// Recordings of a camera that changes its parameter sets mid-stream: 50 frames at 320x240,
// then new parameter sets and 50 frames at 640x480, made here by x264/x265 and joined at the
// bitstream level. The packaged file, and what both readers hand out, must decode to the
// very frames of the elementary stream, in ffmpeg and in GStreamer.
#include "access_units.h"
#include "media_tools.h"
#include "mp4_layout.h"
#include "package_fixture.h"
#include "picture_order.h"

#include <gtest/gtest.h>

#include <map>

namespace REELBOX {
namespace test {
namespace {

// How the camera sends its parameter sets.
enum class Delivery {
    WithEveryKeyFrame, // in front of every key picture, as the encoders write them
    OwnFrames,         // each as a frame of its own before the picture
    OncePerChange,     // all of them once when any changes: later key pictures come without
};

struct ChangeCase {
    const char *name;
    VideoCodec codec;
    Delivery delivery;
};

constexpr int kFramesPerSize = 50;

// The two encodes joined; made once per codec.
const Bytes &joinedStream(VideoCodec codec)
{
    static std::map<VideoCodec, Bytes> made;
    static TempDir dir;
    Bytes &stream = made[codec];
    if (!stream.empty())
        return stream;
    const bool hevc = codec == VideoCodec::H265;
    for (const char *size : {"320x240", "640x480"}) {
        const std::string part = dir.file(std::string(size) + (hevc ? ".h265" : ".h264"));
        const std::string gop = "keyint=25:min-keyint=25:scenecut=0:bframes=2";
        const std::string encoder =
            hevc ? " -c:v libx265 -x265-params " + gop + ":open-gop=0:log-level=error -f hevc"
                 : " -c:v libx264 -x264-params " + gop + " -f h264";
        const CommandResult r = run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") +
                                    size + ":rate=25 -frames:v " + std::to_string(kFramesPerSize) +
                                    " -pix_fmt yuv420p -preset veryfast -b:v 100k" + encoder + " '" +
                                    part + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        const Bytes bytes = readAll(part);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

// The access units as the camera sends them: each a list of frames, each frame a list of NAL
// units.
std::vector<std::vector<std::vector<Bytes>>> cameraFrames(const ChangeCase &c, const Bytes &stream)
{
    std::vector<std::vector<std::vector<Bytes>>> out;
    std::vector<Bytes> lastSent; // the parameter sets of the last unit that sent them
    for (const ByteSpan &au : splitAccessUnits(c.codec, stream.data(), stream.size())) {
        std::vector<Bytes> units, parameterSets;
        for (const NalSpan &n : splitNalUnits(stream.data() + au.begin, au.end - au.begin)) {
            units.emplace_back(stream.begin() + long(au.begin + n.begin), stream.begin() + long(au.begin + n.end));
            if (nal::isParameterSet(c.codec, nal::type(c.codec, units.back()[0])))
                parameterSets.push_back(units.back());
        }
        const bool repeat = !parameterSets.empty() && parameterSets == lastSent;
        if (!parameterSets.empty())
            lastSent = parameterSets;
        std::vector<std::vector<Bytes>> frames(1);
        for (const Bytes &unit : units) {
            const bool parameterSet = nal::isParameterSet(c.codec, nal::type(c.codec, unit[0]));
            if (parameterSet && repeat && c.delivery == Delivery::OncePerChange)
                continue;
            frames.back().push_back(unit);
            if (parameterSet && c.delivery == Delivery::OwnFrames)
                frames.emplace_back();
        }
        if (frames.back().empty())
            frames.pop_back();
        out.push_back(frames);
    }
    return out;
}

class ResolutionChange : public ::testing::TestWithParam<ChangeCase>
{
protected:
    void SetUp() override
    {
        const ChangeCase &c = GetParam();
        const Bytes &joined = joinedStream(c.codec);
        ASSERT_FALSE(joined.empty());
        // The elementary stream exactly as sent, for the reference decode.
        Bytes sent;
        m_units = cameraFrames(c, joined);
        for (const auto &frames : m_units) {
            for (const std::vector<Bytes> &frame : frames) {
                const Bytes b = annexB(frame);
                sent.insert(sent.end(), b.begin(), b.end());
            }
        }
        writeAll(source, sent);
        m_expected = checksums(decodedFrames(source));
        ASSERT_EQ(m_expected.size(), size_t(2 * kFramesPerSize));
        pack(sent);
    }

    // Through the C interface, in decode order with capture times in presentation order.
    void pack(const Bytes &sent)
    {
        const VideoCodec codec = GetParam().codec;
        const std::vector<ByteSpan> units = splitAccessUnits(codec, sent.data(), sent.size());
        ASSERT_EQ(units.size(), m_units.size());
        const std::vector<size_t> presented = presentationOrder(codec, sent.data(), units);
        RB_VideoParams params = {};
        params.width = 320;
        params.height = 240;
        params.frameRate = 25;
        RB_Package *package = RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(),
                                             codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264);
        ASSERT_NE(package, nullptr);
        for (size_t i = 0; i < m_units.size(); ++i) {
            for (const std::vector<Bytes> &frame : m_units[i]) {
                EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB(frame),
                                    1700000000000 + int64_t(presented[i]) * 40), 1)
                    << "unit " << i;
            }
        }
        RB_ClosePackage(package);
    }

    std::string extension() const { return GetParam().codec == VideoCodec::H265 ? ".h265" : ".h264"; }

    TempDir dir;
    std::string source = dir.file("source" + extension());
    std::string mp4 = dir.file("out.mp4");
    std::string kix = dir.file("out.kix");
    std::vector<std::vector<std::vector<Bytes>>> m_units;
    std::vector<std::string> m_expected;
};

TEST_P(ResolutionChange, DecodesFrameExactInFfmpeg)
{
    EXPECT_EQ(checksums(decodedFrames(mp4)), m_expected);
    const CommandResult r = run("ffmpeg -nostdin -v error -i '" + mp4 + "' -f null -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.substr(0, 400), "");
    // H.264 parameter sets in the samples need the "avc3" entry; "hev1" allows them.
    const CommandResult tag = run("ffprobe -v error -show_entries stream=codec_tag_string,nb_frames "
                                  "-of csv=p=0 '" + mp4 + "'");
    EXPECT_EQ(tag.output, std::string(GetParam().codec == VideoCodec::H265 ? "hev1" : "avc3") + ",100\n");
}

#ifdef REELBOX_GST_LAUNCH
// GStreamer's MP4 demuxer and decoders, each decoded picture as a file of raw I420 bytes:
// the same bytes whose digests ffmpeg's framemd5 prints.
TEST_P(ResolutionChange, DecodesFrameExactInGStreamer)
{
    const std::string frames = dir.file("gst");
    const CommandResult r = run("mkdir '" + frames + "' && " REELBOX_GST_LAUNCH " -q filesrc location='" +
                                mp4 + "' ! qtdemux ! decodebin ! videoconvert ! video/x-raw,format=I420 "
                                "! multifilesink location='" + frames + "/%05d.yuv'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> digests;
    for (const std::string &line : lines(run("cd '" + frames + "' && md5sum *.yuv").output))
        digests.push_back(line.substr(0, 32));
    EXPECT_EQ(digests, m_expected);
}
#endif

// Frames through both readers, as a player reads them: all of them in order, and from each
// key frame to the next (closed groups), each decoding to the same pictures.
TEST_P(ResolutionChange, BothReadersHandOutDecodableFrames)
{
    RB_IndexInfo indexInfo;
    RB_IndexReader *index = RB_OpenFile(mp4.c_str(), nullptr, kix.c_str(), &indexInfo);
    ASSERT_NE(index, nullptr);
    RB_MediaInfo mediaInfo;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4.c_str(), &mediaInfo, 0);
    ASSERT_NE(unpacker, nullptr);
    const int count = int(m_expected.size());
    ASSERT_EQ(mediaInfo.videoFrames, count);
    ASSERT_EQ(indexInfo.videoFrames, count);
    struct Read {
        const char *reader;
        std::vector<Bytes> frames;
        std::vector<int> keys;
    };
    Read reads[2] = {{"index", {}, {}}, {"mp4", {}, {}}};
    for (int n = 1; n <= count; ++n) {
        RB_FrameRequest f = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_ReadFile(index, &f), 1) << "frame " << n;
        RB_FrameRequest g = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker, &g), 1) << "frame " << n;
        for (auto [read, request] : {std::make_pair(&reads[0], &f), std::make_pair(&reads[1], &g)}) {
            read->frames.emplace_back(request->data, request->data + request->size);
            if (request->keyFrame & 0xFF)
                read->keys.push_back(n);
        }
    }
    RB_CloseFile(index);
    RB_CloseUnpkg(unpacker);

    for (const Read &read : reads) {
        EXPECT_EQ(read.keys, (std::vector<int>{1, 26, 51, 76})) << read.reader;
        const std::string es = dir.file(std::string(read.reader) + extension());
        Bytes all;
        for (const Bytes &f : read.frames)
            all.insert(all.end(), f.begin(), f.end());
        writeAll(es, all);
        EXPECT_EQ(checksums(decodedFrames(es)), m_expected) << "through the " << read.reader << " reader";
        for (size_t k = 0; k < read.keys.size(); ++k) {
            const int first = read.keys[k];
            const int end = k + 1 < read.keys.size() ? read.keys[k + 1] : count + 1;
            Bytes group;
            for (int n = first; n < end; ++n)
                group.insert(group.end(), read.frames[size_t(n - 1)].begin(), read.frames[size_t(n - 1)].end());
            writeAll(es, group);
            const std::vector<std::string> expected(m_expected.begin() + (first - 1),
                                                    m_expected.begin() + (end - 1));
            EXPECT_EQ(checksums(decodedFrames(es)), expected)
                << "from key frame " << first << " through the " << read.reader << " reader";
        }
    }
}

// Killed before closing (all 100 frames listed), the recording is repaired to the file the
// packager would have closed: its parameter-set changes and reordered frames included.
TEST_P(ResolutionChange, RepairsToTheClosedFile)
{
    const Bytes closed = readAll(mp4);
    const std::string killed = dir.file("killed.mp4");
    const std::string repaired = dir.file("repaired.mp4");
    writeAll(killed, unclosed(closed));
    int frames[2] = {0, 0};
    ASSERT_EQ(RB_RepairFile(killed.c_str(), kix.c_str(), repaired.c_str(), frames), RB_REPAIR_DONE);
    EXPECT_EQ(frames[0], 2 * kFramesPerSize);
    EXPECT_EQ(differencesButTimes(closed, readAll(repaired)), std::vector<size_t>());
    EXPECT_EQ(checksums(decodedFrames(repaired)), m_expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ResolutionChange,
    ::testing::Values(ChangeCase{"h264", VideoCodec::H264, Delivery::WithEveryKeyFrame},
                      ChangeCase{"h264_own_frames", VideoCodec::H264, Delivery::OwnFrames},
                      ChangeCase{"h264_once", VideoCodec::H264, Delivery::OncePerChange},
                      ChangeCase{"h265", VideoCodec::H265, Delivery::WithEveryKeyFrame},
                      ChangeCase{"h265_own_frames", VideoCodec::H265, Delivery::OwnFrames},
                      ChangeCase{"h265_once", VideoCodec::H265, Delivery::OncePerChange}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace REELBOX
