// Packaged test streams as ffmpeg sees them: accepted by ffprobe with the right codec,
// size, frame count and duration, decoded without one error, and with samples that equal
// the input's access units and audio frames.
#include "access_units.h"
#include "field_stream.h"
#include "media_tools.h"
#include "mp4_layout.h"
#include "package_fixture.h"
#include "picture_order.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace REELBOX {
namespace test {
namespace {

// Access units as lists of NAL units (start-code length does not matter).
std::vector<std::vector<Bytes>> nalUnitsPerAccessUnit(VideoCodec codec, const Bytes &stream)
{
    std::vector<std::vector<Bytes>> out;
    for (const ByteSpan &au : splitAccessUnits(codec, stream.data(), stream.size())) {
        std::vector<Bytes> nals;
        for (const NalSpan &n : splitNalUnits(stream.data() + au.begin, au.end - au.begin))
            nals.emplace_back(stream.begin() + long(au.begin + n.begin),
                              stream.begin() + long(au.begin + n.end));
        out.push_back(std::move(nals));
    }
    return out;
}

struct FfmpegCase {
    const char *name;
    StreamInput input;
    const char *videoCodec;
    const char *audioCodec;
    const char *bsf;
    const char *rawVideo;
    const char *rawAudio;
};

class FfmpegCheck : public ::testing::TestWithParam<FfmpegCase>
{
protected:
    TempDir dir;
    std::string mp4 = dir.file("out.mp4");
    std::string kix = dir.file("out.kix");
};

TEST_P(FfmpegCheck, ProbesWithTheRightParameters)
{
    const FfmpegCase &c = GetParam();
    ASSERT_EQ(packStream(c.input, mp4, kix), 0);
    const auto streams = probeStreams(mp4);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.videoCodec);
    EXPECT_EQ(streams[0].at("width"), "160");
    EXPECT_EQ(streams[0].at("height"), "120");
    EXPECT_EQ(streams[0].at("nb_read_packets"), "250");
    EXPECT_EQ(streams[0].at("duration"), "10.000000");
    EXPECT_EQ(streams[1].at("codec_name"), c.audioCodec);
    EXPECT_EQ(streams[1].at("sample_rate"), "8000");
    EXPECT_EQ(streams[1].at("nb_read_packets"), "250");
    EXPECT_EQ(streams[1].at("duration"), "10.000000");
}

TEST_P(FfmpegCheck, DecodesWithoutErrors)
{
    ASSERT_EQ(packStream(GetParam().input, mp4, kix), 0);
    const CommandResult r = run("ffmpeg -nostdin -v error -i '" + mp4 + "' -f null -");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

TEST_P(FfmpegCheck, SamplesEqualTheInputAccessUnits)
{
    const FfmpegCase &c = GetParam();
    ASSERT_EQ(packStream(c.input, mp4, kix), 0);
    const std::string video = dir.file("video.es"), audio = dir.file("audio.raw");
    const CommandResult r = run(std::string("ffmpeg -nostdin -v error -i '") + mp4 + "' -map 0:v -c copy -bsf:v " +
                      c.bsf + " -f " + c.rawVideo + " '" + video + "' -map 0:a -c copy -f " +
                      c.rawAudio + " '" + audio + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    const auto expected = nalUnitsPerAccessUnit(c.input.codec, readAll(vectorPath(c.input.video)));
    const auto actual = nalUnitsPerAccessUnit(c.input.codec, readAll(video));
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]) << "access unit " << i;
    EXPECT_EQ(readAll(audio), readAll(vectorPath(c.input.audio)));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, FfmpegCheck,
    ::testing::Values(
        FfmpegCase{"h264_alaw", {VideoCodec::H264, "small.h264", "small.alaw", RB_AUDIO_ALAW, true},
                   "h264", "pcm_alaw", "h264_mp4toannexb", "h264", "alaw"},
        FfmpegCase{"h265_ulaw", {VideoCodec::H265, "small.h265", "small.ulaw", RB_AUDIO_ULAW, true},
                   "hevc", "pcm_mulaw", "hevc_mp4toannexb", "hevc", "mulaw"}),
    [](const ::testing::TestParamInfo<FfmpegCase> &info) { return std::string(info.param.name); });

// Our HEVC record equals the one ffmpeg's own MP4 muxer derives from the same parameter sets.
TEST(FfmpegHvcc, EqualsTheRecordOfFfmpegsMuxer)
{
    TempDir dir;
    const std::string ours = dir.file("ours.mp4"), theirs = dir.file("theirs.mp4");
    StreamInput input{VideoCodec::H265, "small.h265", "", 0, false};
    ASSERT_EQ(packStream(input, ours, ""), 0);
    const CommandResult r = run("ffmpeg -nostdin -v error -r 25 -i '" + vectorPath("small.h265") +
                      "' -c copy -tag:v hev1 -f mp4 '" + theirs + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    auto hvcc = [](const std::string &path) {
        const Mp4File file(path);
        const Box entry = file.entry(file.find("moov/trak:0/mdia/minf/stbl/stsd"), 0);
        if (!entry.found())
            return Bytes{};
        for (const Box &b : children(entry.payload() + 78, entry.payloadSize() - 78)) {
            if (b.type() == "hvcC")
                return Bytes(b.payload(), b.payload() + b.payloadSize());
        }
        return Bytes{};
    };
    const Bytes ourRecord = hvcc(ours);
    ASSERT_GT(ourRecord.size(), 23u);
    EXPECT_EQ(ourRecord, hvcc(theirs));
}

// Streams as x264/x265 write them (B-frames, open GOP, delimiters, SEI, slices), fed in
// decode order with their capture times in presentation order, as `reelbox pack` derives
// them: the MP4 decodes to the very frames of the elementary stream, with the stream's
// duration and without timestamp complaints. The SPS and PPS may also be given at open, as a
// recorder that learnt them from the camera's session description does (an H.265 VPS it
// does not learn that way: only the stream carries it, maybe not from the first frame on),
// or the SPS alone, the PPS coming with the stream.
enum class Opening {
    Nothing,         // every parameter set comes from the stream
    SpsPps,          // the stream's first SPS and PPS given to RB_OpenPackage
    SpsPpsVpsLater,  // as SpsPps, and the first access unit comes without its VPS
    Sps,             // the stream's first SPS alone given to RB_OpenPackage
    SpsPpsLater,     // as Sps, and the first access unit comes without its PPS
};

struct CameraCase {
    const char *file;
    VideoCodec codec;
    bool ownParameterSetFrames; // parameter sets sent as frames of their own
    Opening opening = Opening::Nothing;
};

class CameraStreams : public ::testing::TestWithParam<CameraCase>
{
protected:
    // Packs the stream at 25 fps; returns the number of pictures.
    size_t pack()
    {
        const CameraCase &c = GetParam();
        const Bytes stream = readAll(source());
        const std::vector<ByteSpan> units = splitAccessUnits(c.codec, stream.data(), stream.size());
        const std::vector<size_t> presented = presentationOrder(c.codec, stream.data(), units);
        RB_VideoParams params = {};
        params.width = 160;
        params.height = 120;
        params.frameRate = 25;
        const Bytes sps = firstUnit(stream, c.codec == VideoCodec::H265 ? nal::kH265Sps : nal::kH264Sps);
        const Bytes pps = firstUnit(stream, c.codec == VideoCodec::H265 ? nal::kH265Pps : nal::kH264Pps);
        if (c.opening != Opening::Nothing) {
            params.sps = sps.data();
            params.spsLength = int(sps.size());
        }
        if (c.opening == Opening::SpsPps || c.opening == Opening::SpsPpsVpsLater) {
            params.pps = pps.data();
            params.ppsLength = int(pps.size());
        }
        RB_Package *package =
            RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(),
                           c.codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264);
        EXPECT_NE(package, nullptr);
        for (size_t i = 0; i < units.size(); ++i) {
            const int64_t time = 1700000000000 + int64_t(presented[i]) * 40;
            for (const Bytes &frame : frames(stream, units[i]))
                EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, frame, time), 1) << "unit " << i;
        }
        RB_ClosePackage(package);
        return units.size();
    }

    // The first NAL unit of this type in the stream (without start code).
    Bytes firstUnit(const Bytes &stream, int type) const
    {
        for (const NalSpan &n : splitNalUnits(stream.data(), stream.size())) {
            if (nal::type(GetParam().codec, stream[n.begin]) == type)
                return Bytes(stream.begin() + long(n.begin), stream.begin() + long(n.end));
        }
        ADD_FAILURE() << "no unit of type " << type;
        return Bytes{};
    }

    // The access unit as one frame, or its leading parameter sets each as a frame of its
    // own followed by the rest.
    std::vector<Bytes> frames(const Bytes &stream, const ByteSpan &unit) const
    {
        const CameraCase &c = GetParam();
        std::vector<Bytes> out(1);
        for (const NalSpan &n : splitNalUnits(stream.data() + unit.begin, unit.end - unit.begin)) {
            const auto nal = stream.begin() + long(unit.begin);
            const int type = nal::type(c.codec, nal[long(n.begin)]);
            if (unit.begin == 0 && type == lateInStream())
                continue;
            Bytes &frame = out.back();
            frame.insert(frame.end(), {0, 0, 0, 1});
            frame.insert(frame.end(), nal + long(n.begin), nal + long(n.end));
            if (c.ownParameterSetFrames && nal::isParameterSet(c.codec, type))
                out.emplace_back();
        }
        if (out.back().empty())
            out.pop_back();
        return out;
    }

    // The parameter set the first access unit comes without, or -1.
    int lateInStream() const
    {
        const CameraCase &c = GetParam();
        if (c.opening == Opening::SpsPpsVpsLater)
            return nal::kH265Vps;
        if (c.opening == Opening::SpsPpsLater)
            return c.codec == VideoCodec::H265 ? nal::kH265Pps : nal::kH264Pps;
        return -1;
    }

    std::string source() const { return vectorPath(std::string("camera/") + GetParam().file); }

    TempDir dir;
    std::string mp4 = dir.file("out.mp4");
    std::string kix = dir.file("out.kix");
};

TEST_P(CameraStreams, DecodeFrameExactWithTheStreamsDuration)
{
    const size_t pictures = pack();
    const std::vector<std::string> expected = checksums(decodedFrames(source()));
    ASSERT_FALSE(expected.empty());
    const std::vector<DecodedFrame> decoded = decodedFrames(mp4);
    EXPECT_EQ(checksums(decoded), expected);
    // The decoder's output order is the presentation order the file gives.
    for (size_t i = 1; i < decoded.size(); ++i)
        EXPECT_GT(decoded[i].pts, decoded[i - 1].pts) << "frame " << i;

    const auto streams = probeStreams(mp4);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("nb_read_packets"), std::to_string(pictures));
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", double(pictures) / 25);
    EXPECT_EQ(streams[0].at("duration"), duration);

    const CommandResult r = run("ffmpeg -nostdin -v warning -i '" + mp4 + "' -f null -");
    EXPECT_EQ(r.status, 0);
    for (const char *complaint : {"monoton", "timestamp", "dts", "pts"})
        EXPECT_EQ(r.output.find(complaint), std::string::npos) << r.output;
}

// The packed stream read back through the index reader and through the MP4 reader, frame by
// frame, as a player gets it: key frames (also those led by a delimiter or SEI) come flagged
// and behind their parameter sets, both key-frame searches find them, and the frames decode
// to those of the elementary stream.
TEST_P(CameraStreams, ReadBackThroughBothReadersDecodeFrameExact)
{
    const CameraCase &c = GetParam();
    const size_t pictures = pack();
    const Bytes stream = readAll(source());
    std::vector<int> keys; // frame numbers of the key pictures
    const std::vector<ByteSpan> units = splitAccessUnits(c.codec, stream.data(), stream.size());
    for (size_t i = 0; i < units.size(); ++i) {
        for (const NalSpan &n : splitNalUnits(stream.data() + units[i].begin, units[i].end - units[i].begin)) {
            const int type = nal::type(c.codec, stream[units[i].begin + n.begin]);
            if (nal::isVcl(c.codec, type)) {
                if (nal::isKey(c.codec, type))
                    keys.push_back(int(i + 1));
                break;
            }
        }
    }
    const std::vector<std::string> expected = checksums(decodedFrames(source()));
    const std::string extension = c.codec == VideoCodec::H265 ? ".h265" : ".h264";

    RB_IndexInfo indexInfo;
    RB_IndexReader *index = RB_OpenFile(mp4.c_str(), nullptr, kix.c_str(), &indexInfo);
    ASSERT_NE(index, nullptr);
    RB_MediaInfo mediaInfo;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4.c_str(), &mediaInfo, 0);
    ASSERT_NE(unpacker, nullptr);
    ASSERT_EQ(size_t(indexInfo.videoFrames), pictures); // 50: two whole blocks of records
    ASSERT_EQ(size_t(mediaInfo.videoFrames), pictures);
    Bytes viaIndex, viaMp4;
    std::vector<int> indexKeys, mp4Keys;
    for (int n = 1; n <= int(pictures); ++n) {
        RB_FrameRequest f = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_ReadFile(index, &f), 1) << "frame " << n;
        viaIndex.insert(viaIndex.end(), f.data, f.data + f.size);
        if (f.keyFrame & 0xFF)
            indexKeys.push_back(n);
        RB_FrameRequest g = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker, &g), 1) << "frame " << n;
        viaMp4.insert(viaMp4.end(), g.data, g.data + g.size);
        if (g.keyFrame & 0xFF)
            mp4Keys.push_back(n);
    }
    EXPECT_EQ(indexKeys, keys);
    EXPECT_EQ(mp4Keys, keys);
    // Searches forward from 0 and from each key frame, and backward from the end.
    std::vector<int> searches{keys.empty() ? -1 : keys.front()};
    for (size_t i = 0; i < keys.size(); ++i)
        searches.push_back(i + 1 < keys.size() ? keys[i + 1] : -1);
    std::vector<int> indexSearches{RB_ReadKeyFrame(index, 0, 1)}, mp4Searches{RB_UnpkgKeyFrame(unpacker, 0, 1)};
    for (int key : keys) {
        indexSearches.push_back(RB_ReadKeyFrame(index, key, 1));
        mp4Searches.push_back(RB_UnpkgKeyFrame(unpacker, key, 1));
    }
    EXPECT_EQ(indexSearches, searches);
    EXPECT_EQ(mp4Searches, searches);
    const int lastKey = keys.empty() ? -1 : keys.back();
    EXPECT_EQ(RB_ReadKeyFrame(index, int(pictures), 0), lastKey);
    EXPECT_EQ(RB_UnpkgKeyFrame(unpacker, int(pictures), 0), lastKey);
    RB_CloseFile(index);
    RB_CloseUnpkg(unpacker);
    // A stream that opens without a key picture (the cut open GOP) has no parameter sets in
    // front of its first frames: a reader's output decodes only from a key frame on.
    if (keys.empty() || keys.front() != 1)
        return;

    for (const auto &read : {std::make_pair("index", &viaIndex), std::make_pair("mp4", &viaMp4)}) {
        const std::string es = dir.file(std::string("read_") + read.first + extension);
        writeAll(es, *read.second);
        EXPECT_EQ(checksums(decodedFrames(es)), expected) << "through the " << read.first << " reader";
        const CommandResult r = run("ffmpeg -nostdin -v error -i '" + es + "' -f null -");
        EXPECT_EQ(r.output.substr(0, 400), "") << "through the " << read.first << " reader";
    }
}

std::string openingName(Opening opening)
{
    switch (opening) {
    case Opening::SpsPps: return "_sets_at_open";
    case Opening::SpsPpsVpsLater: return "_sets_at_open_vps_later";
    case Opening::Sps: return "_sps_at_open";
    case Opening::SpsPpsLater: return "_sps_at_open_pps_later";
    case Opening::Nothing: break;
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, CameraStreams,
    ::testing::Values(CameraCase{"h264_bframes.h264", VideoCodec::H264, false},
                      CameraCase{"h264_bframes.h264", VideoCodec::H264, true},
                      CameraCase{"h264_open_gop.h264", VideoCodec::H264, false},
                      CameraCase{"h264_aud.h264", VideoCodec::H264, false},
                      CameraCase{"h264_sei.h264", VideoCodec::H264, false},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, false},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, true},
                      CameraCase{"h265_open_gop.h265", VideoCodec::H265, false},
                      CameraCase{"h265_aud.h265", VideoCodec::H265, false},
                      CameraCase{"h265_sei.h265", VideoCodec::H265, false},
                      CameraCase{"h265_slices.h265", VideoCodec::H265, false},
                      CameraCase{"h264_bframes.h264", VideoCodec::H264, false, Opening::SpsPps},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, false, Opening::SpsPps},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, true, Opening::SpsPps},
                      CameraCase{"h265_aud.h265", VideoCodec::H265, false, Opening::SpsPps},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, false, Opening::SpsPpsVpsLater},
                      CameraCase{"h265_aud.h265", VideoCodec::H265, true, Opening::SpsPpsVpsLater},
                      CameraCase{"h264_bframes.h264", VideoCodec::H264, false, Opening::Sps},
                      CameraCase{"h264_bframes.h264", VideoCodec::H264, true, Opening::Sps},
                      CameraCase{"h264_aud.h264", VideoCodec::H264, true, Opening::Sps},
                      CameraCase{"h264_sei.h264", VideoCodec::H264, false, Opening::SpsPpsLater},
                      CameraCase{"h264_bframes.h264", VideoCodec::H264, true, Opening::SpsPpsLater},
                      CameraCase{"h265_bframes.h265", VideoCodec::H265, false, Opening::Sps}),
    [](const ::testing::TestParamInfo<CameraCase> &info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        return name + (info.param.ownParameterSetFrames ? "_separate_parameter_sets" : "") +
               openingName(info.param.opening);
    });

// Interlaced streams coded as field pictures (PAFF): `reelbox pack` stores each frame's two
// fields as one sample, so 30 frames at 25 fps last 1.2 s and decode to the stream's frames.
struct FieldPackCase {
    const char *name;
    FieldStreamOptions options;
};

class FieldPictures : public ::testing::TestWithParam<FieldPackCase> {};

TEST_P(FieldPictures, PackOneSamplePerFrame)
{
    TempDir dir;
    const std::string source = dir.file("fields.h264"), mp4 = dir.file("fields.mp4");
    writeAll(source, fieldStream(GetParam().options));
    const CommandResult packed = run(std::string(REELBOX_CLI) + " pack '" + source + "' --fps 25 '" + mp4 + "'");
    EXPECT_EQ(packed.status, 0) << packed.output;
    EXPECT_NE(packed.output.find("30 of 30 video frames"), std::string::npos) << packed.output;
    const auto streams = probeStreams(mp4);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("nb_read_packets"), "30");
    EXPECT_EQ(streams[0].at("duration"), "1.200000");
    const std::vector<std::string> expected = checksums(decodedFrames(source));
    EXPECT_EQ(expected.size(), 30u);
    EXPECT_EQ(checksums(decodedFrames(mp4)), expected);
    const CommandResult r = run("ffmpeg -nostdin -v error -i '" + mp4 + "' -f null -");
    EXPECT_EQ(r.output, "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FieldPictures,
    ::testing::Values(FieldPackCase{"topFirst", {30, 10, 0, false, false, -1}},
                      FieldPackCase{"bottomFirstDelimited", {30, 10, 0, true, true, -1}},
                      FieldPackCase{"orderCountType2", {30, 10, 2, false, false, -1}}),
    [](const ::testing::TestParamInfo<FieldPackCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace REELBOX
