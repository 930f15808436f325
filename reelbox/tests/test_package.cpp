// The packager through the exported C interface: file layout, sample tables, timing,
// parameter-set collection, the frame-index file and refused input.
#include "mp4_layout.h"
#include "package_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

extern "C" int reelbox_c99_record_sizes(void);

namespace REELBOX {
namespace test {
namespace {

const Bytes kSps = {0x67, 0x4D, 0x40, 0x1E, 0xAB, 0xCD};
const Bytes kOtherSps = {0x67, 0x64, 0x00, 0x28, 0x11};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x10, 0x20, 0x30};
const Bytes kP = {0x41, 0x9A, 0x02, 0x03};

Bytes avcRecord(const Bytes &sps, const std::vector<Bytes> &ppsList);

struct PackageOptions {
    float fps = 25;
    int codecs = RB_VIDEO_H264 | RB_AUDIO_ALAW;
    bool video = true;
    bool audio = false;
    const Bytes *sps = nullptr;
    const Bytes *pps = nullptr;
    bool index = true;
};

class PackageTest : public ::testing::Test
{
protected:
    RB_Package *open(const PackageOptions &o = PackageOptions{})
    {
        RB_VideoParams params = {};
        params.width = 160;
        params.height = 120;
        params.frameRate = o.fps;
        if (o.sps) {
            params.sps = o.sps->data();
            params.spsLength = int(o.sps->size());
        }
        if (o.pps) {
            params.pps = o.pps->data();
            params.ppsLength = int(o.pps->size());
        }
        return RB_OpenPackage(&params, o.video, o.audio, mp4.c_str(),
                              o.index ? kix.c_str() : nullptr, o.codecs);
    }

    // The avcC/hvcC payload of video sample entry `n`.
    Bytes decoderRecord(const Mp4File &file, int n = 0)
    {
        const Box stsd = file.find("moov/trak:0/mdia/minf/stbl/stsd");
        const Box entry = file.entry(stsd, n);
        if (!entry.found())
            return {};
        const std::vector<Box> inner = children(entry.payload() + 78, entry.payloadSize() - 78);
        if (inner.empty())
            return {};
        return Bytes(inner[0].payload(), inner[0].payload() + inner[0].payloadSize());
    }

    // The SPS/PPS record of the video track is that of kSps and kPps; sizes and key samples.
    void expectSamples(const Mp4File &file, const std::vector<uint32_t> &sizes,
                       const std::vector<uint32_t> &keys)
    {
        EXPECT_EQ(decoderRecord(file), avcRecord(kSps, {kPps}));
        uint32_t fixed, count;
        EXPECT_EQ(file.sampleSizes(0, &fixed, &count), sizes);
        EXPECT_EQ(file.list(0, "stss"), keys);
    }

    void expectIndexParameterSets(const Bytes &block)
    {
        const Bytes index = readAll(kix);
        ASSERT_GE(index.size(), 32 + block.size());
        EXPECT_EQ(be32(&index[28]), uint32_t(block.size()));
        EXPECT_EQ(Bytes(index.begin() + 32, index.begin() + 32 + long(block.size())), block);
    }

    TempDir dir;
    std::string mp4 = dir.file("out.mp4");
    std::string kix = dir.file("out.kix");
};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes be32Bytes(uint32_t v)
{
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// The "avcC" payload expected for one SPS and the given PPS.
Bytes avcRecord(const Bytes &sps, const std::vector<Bytes> &ppsList)
{
    Bytes out = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
    out.insert(out.end(), sps.begin(), sps.end());
    out.push_back(uint8_t(ppsList.size()));
    for (const Bytes &pps : ppsList) {
        out.insert(out.end(), {uint8_t(pps.size() >> 8), uint8_t(pps.size())});
        out.insert(out.end(), pps.begin(), pps.end());
    }
    return out;
}

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// Records of the index file after its header: (stream, key, number, size, time, offset,
// flags).
struct IndexRecord {
    char stream;
    int key;
    int32_t number;
    int64_t size, timestamp, offset;
    int flags;
};

std::vector<IndexRecord> indexRecords(const Bytes &kix)
{
    std::vector<IndexRecord> out;
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | kix[at + size_t(i)];
        return v;
    };
    for (size_t at = 1024; at + 40 <= kix.size(); at += 40)
        out.push_back({char(kix[at]), kix[at + 1], int32_t(le(at + 8, 4)), int64_t(le(at + 16, 8)),
                       int64_t(le(at + 24, 8)), int64_t(le(at + 32, 8)), kix[at + 2]});
    return out;
}

// The media data of sample `n` (0-based) of the video track.
Bytes sampleBytes(const Mp4File &file, size_t n)
{
    uint32_t fixed, count;
    const std::vector<uint32_t> sizes = file.sampleSizes(0, &fixed, &count);
    const std::vector<uint32_t> offsets = file.list(0, "stco");
    if (n >= sizes.size() || n >= offsets.size())
        return {};
    return Bytes(file.bytes().begin() + offsets[n], file.bytes().begin() + offsets[n] + sizes[n]);
}

// NAL units behind 4-byte lengths, as a sample holds them.
Bytes lengthPrefixed(const std::vector<Bytes> &nals)
{
    Bytes out;
    for (const Bytes &nal : nals)
        out = concat({out, be32Bytes(uint32_t(nal.size())), nal});
    return out;
}

TEST(ReelboxHeader, CompilesAsC99)
{
    EXPECT_EQ(reelbox_c99_record_sizes(), 48 + 48 + RB_STREAM_VIDEO + RB_STREAM_AUDIO);
}

TEST_F(PackageTest, EmptyPackageHasHeadersAndEmptyTables)
{
    PackageOptions o;
    o.audio = true;
    RB_ClosePackage(open(o));

    const Mp4File file(mp4);
    ASSERT_TRUE(file.valid());
    const Bytes &b = file.bytes();
    const Bytes ftyp = concat({be32Bytes(36), Bytes{'f', 't', 'y', 'p', '3', 'g', 'p', '5', 0, 0, 0, 0},
                               Bytes{'3', 'g', 'p', '5', '3', 'g', 'p', '4', 'a', 'v', 'c', '1',
                                     'm', 'p', '4', '2', 'i', 's', 'o', 'm'}});
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 36), ftyp);
    EXPECT_EQ(be32(&b[36]), 8u);
    EXPECT_EQ(std::string(b.begin() + 40, b.begin() + 44), "mdat");
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "moov");

    const Box mvhd = file.find("moov/mvhd");
    ASSERT_TRUE(mvhd.found());
    EXPECT_EQ(be32(mvhd.payload() + 12), 90000u);
    EXPECT_EQ(be32(mvhd.payload() + 16), 0u);
    EXPECT_EQ(be32(mvhd.payload() + mvhd.payloadSize() - 4), 3u); // next track ID

    EXPECT_EQ(file.pairs(0, "stts"), (Runs{{0, 3600}}));
    EXPECT_FALSE(file.find("moov/trak:0/mdia/minf/stbl/stss").found());
    EXPECT_FALSE(file.find("moov/trak:0/mdia/minf/stbl/ctts").found());
    EXPECT_EQ(file.stsc(0), (std::vector<uint32_t>{1, 1, 1}));
    uint32_t fixed = 99, count = 99;
    EXPECT_TRUE(file.sampleSizes(0, &fixed, &count).empty());
    EXPECT_EQ(fixed, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file.find("moov/trak:0/mdia/minf/stbl/stco").found());
    EXPECT_TRUE(file.list(0, "stco").empty());
    EXPECT_EQ(decoderRecord(file), (Bytes{1, 66, 0xC0, 13, 0xFF, 0xE0, 0}));

    EXPECT_EQ(file.pairs(1, "stts"), (Runs{{0, 160}}));
    file.sampleSizes(1, &fixed, &count);
    EXPECT_EQ(fixed, 320u);
    const Box audioEntry = file.entry(file.find("moov/trak:1/mdia/minf/stbl/stsd"), 0);
    ASSERT_TRUE(audioEntry.found());
    EXPECT_EQ(audioEntry.type(), "alaw");
    EXPECT_EQ(audioEntry.size, 36u);
    const Box hdlr = file.find("moov/trak:1/mdia/hdlr");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(hdlr.payload() + 24)),
              "KV Sound Media Handler");

    // Index: the header alone, records start at 1024.
    const Bytes index = readAll(kix);
    ASSERT_EQ(index.size(), 1024u);
    EXPECT_EQ(Bytes(index.begin(), index.begin() + 32),
              concat({Bytes{1, 2, 3, 6, 1, 1, 0, 1, 'a', 'l', 'a', 'w', 'a', 'v', 'c', '1'},
                      be32Bytes(250), be32Bytes(160), be32Bytes(120), be32Bytes(0)}));
}

struct TimingCase {
    float fps;
    int stream;
    std::vector<int64_t> timestamps; // in decode order
    Runs stts;
    Runs ctts = {}; // none: no composition offsets box
    uint8_t cttsVersion = 0;
};

class PackageTiming : public PackageTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PackageTiming, DurationsFollowTheGaps)
{
    const TimingCase &c = GetParam();
    PackageOptions o;
    o.fps = c.fps;
    o.audio = true;
    RB_Package *package = open(o);
    ASSERT_NE(package, nullptr);
    for (int64_t ts : c.timestamps) {
        const Bytes frame = c.stream == RB_STREAM_VIDEO ? annexB({kP}) : Bytes(320, 0xD5);
        EXPECT_EQ(packFrame(package, c.stream, frame, ts), 1);
    }
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    const int track = c.stream == RB_STREAM_VIDEO ? 0 : 1;
    EXPECT_EQ(file.pairs(track, "stts"), c.stts);
    EXPECT_EQ(file.pairs(track, "ctts"), c.ctts);
    const Box ctts = file.find("moov/trak:" + std::to_string(track) + "/mdia/minf/stbl/ctts");
    EXPECT_EQ(ctts.found(), !c.ctts.empty());
    if (ctts.found()) {
        EXPECT_EQ(ctts.payload()[0], c.cttsVersion);
    }
}

constexpr uint32_t minus(uint32_t v)
{
    return 0u - v;
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, PackageTiming,
    ::testing::Values(
        TimingCase{25, RB_STREAM_VIDEO, {0, 0}, {{2, 3600}}},
        TimingCase{30, RB_STREAM_VIDEO, {0, 0}, {{2, 2970}}},
        TimingCase{25, RB_STREAM_VIDEO, {1000, 1040, 1100, 1100}, {{2, 3600}, {1, 5400}, {1, 0}}},
        // A clock stepping back further than B-frames reorder gives the nominal duration
        // instead of a wrapped one.
        TimingCase{25, RB_STREAM_VIDEO, {1000, 1060, 300, 350},
                   {{1, 3600}, {1, 5400}, {1, 3600}, {1, 4500}}},
        TimingCase{25, RB_STREAM_VIDEO, {5000, 1000, 1040}, {{3, 3600}}},
        // B-frames: capture times are presentation times; decode times take them in order
        // and the offsets present each frame at its own time (I0 P3 B1 B2; a pyramid).
        TimingCase{25, RB_STREAM_VIDEO, {1000, 1120, 1040, 1080}, {{4, 3600}},
                   {{1, 0}, {1, 7200}, {2, minus(3600)}}, 1},
        TimingCase{25, RB_STREAM_VIDEO, {1000, 1160, 1080, 1040, 1120, 1200},
                   {{6, 3600}},
                   {{1, 0}, {1, 10800}, {1, 0}, {1, minus(7200)}, {1, minus(3600)}, {1, 0}}, 1},
        // Uneven gaps between presentation times stay with the frames that have them.
        TimingCase{25, RB_STREAM_VIDEO, {1000, 1100, 1040}, {{2, 3600}, {1, 5400}},
                   {{1, 0}, {1, 3600}, {1, minus(3600)}}, 1},
        TimingCase{25, RB_STREAM_AUDIO, {0, 0}, {{2, 320}}},
        TimingCase{25, RB_STREAM_AUDIO, {5000, 5020, 5060}, {{1, 320}, {1, 160}, {1, 320}}}));

TEST_F(PackageTest, CollectsParameterSetsOnceFromTheStream)
{
    RB_Package *package = open();
    Bytes first = annexB({kSps, kPps, kIdr});
    const Bytes original = first;
    RB_PackFrame f = {RB_STREAM_VIDEO, first.data(), int(first.size()), 0, 0};
    EXPECT_EQ(RB_PackageOneFrame(package, &f), 1);
    EXPECT_EQ(first, original); // the length prefix was written in place and restored
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kOtherSps, kPps, kIdr}), 0), 1);
    RB_ClosePackage(package);

    const Mp4File file(mp4);
    // The SPS the sample description lacks stays with its picture, together with the other
    // parameter sets in force, so that the frame decodes.
    const Bytes third = lengthPrefixed({kSps, kOtherSps, kPps, kIdr});
    expectSamples(file, {uint32_t(kIdr.size() + 4), uint32_t(kP.size() + 4), uint32_t(third.size())},
                  {1, 3});
    // Samples are length-prefixed, the description's parameter sets stay out of the media data.
    const Bytes &b = file.bytes();
    const Bytes media(b.begin() + 44, b.begin() + 44 + long(kIdr.size() + kP.size() + 8 + third.size()));
    EXPECT_EQ(media, concat({be32Bytes(uint32_t(kIdr.size())), kIdr, be32Bytes(uint32_t(kP.size())),
                             kP, third}));
    EXPECT_EQ(file.list(0, "stco"),
              (std::vector<uint32_t>{44, uint32_t(48 + kIdr.size()), uint32_t(52 + kIdr.size() + kP.size())}));

    expectIndexParameterSets(annexB({kSps, kPps})); // collected from the stream
}

TEST_F(PackageTest, ParameterSetsGivenAtOpenAreNotReplacedByTheStream)
{
    PackageOptions o;
    o.sps = &kSps;
    o.pps = &kPps;
    RB_Package *package = open(o);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kOtherSps, kPps, kIdr}), 0), 1);
    RB_ClosePackage(package);

    // The stream's other SPS goes into the sample, beside the sets given at open.
    const Mp4File file(mp4);
    expectSamples(file, {uint32_t(lengthPrefixed({kSps, kOtherSps, kPps, kIdr}).size())}, {1});
    EXPECT_EQ(sampleBytes(file, 0), lengthPrefixed({kSps, kOtherSps, kPps, kIdr}));
    expectIndexParameterSets(annexB({kSps, kPps}));
}

// An H.265 SPS and PPS, given at open without a VPS.
const Bytes kH265Sps = {0x42, 0x01, 0x01, 0x01, 0x60};
const Bytes kH265Pps = {0x44, 0x01, 0xC1, 0x72};

PackageOptions h265WithoutVps()
{
    PackageOptions o;
    o.codecs = RB_VIDEO_H265;
    o.sps = &kH265Sps;
    o.pps = &kH265Pps;
    return o;
}

TEST_F(PackageTest, H265OpenedWithSpsAndPpsOnlyHasAnEmptyHvcc)
{
    RB_ClosePackage(open(h265WithoutVps()));
    const Mp4File file(mp4);
    const Box entry = file.entry(file.find("moov/trak:0/mdia/minf/stbl/stsd"), 0);
    ASSERT_TRUE(entry.found());
    EXPECT_EQ(entry.type(), "hev1");
    const std::vector<Box> inner = children(entry.payload() + 78, entry.payloadSize() - 78);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].type(), "hvcC");
    EXPECT_EQ(inner[0].size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(entry.payload() + 43), 11), "HEVC Coding");
}

const Bytes kH265Vps = {0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF};
const Bytes kH265Idr = {0x26, 0x01, 0xAF, 0x0C, 0x50};
const Bytes kH265P = {0x02, 0x01, 0xD0, 0x0C, 0x80};

// A frame of parameter sets says whether the package keeps them: opened with SPS and PPS
// only, an H.265 package takes a VPS from the stream; a frame without any is refused.
TEST_F(PackageTest, ParameterSetFramesSayWhetherTheyWereKept)
{
    const Bytes sei = {0x4E, 0x01, 0x05, 0x01, 0x00, 0x80};
    RB_Package *package = open(h265WithoutVps());
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kH265Vps}), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kH265Sps, kH265Pps}), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({sei}), 0), 0);
    RB_ClosePackage(package);
}

// The parameter sets of an "avcC" or "hvcC" payload, in order.
std::vector<Bytes> recordSets(VideoCodec codec, const Bytes &record)
{
    std::vector<Bytes> sets;
    size_t at = codec == VideoCodec::H264 ? 5 : 22;
    auto take = [&](size_t count) { // `count` units, each behind its 16-bit length
        for (size_t i = 0; i < count && at + 2 <= record.size(); ++i) {
            const size_t size = be16(&record[at]);
            if (at + 2 + size > record.size())
                return;
            sets.emplace_back(record.begin() + long(at + 2), record.begin() + long(at + 2 + size));
            at += 2 + size;
        }
    };
    if (codec == VideoCodec::H264) {
        for (const uint8_t countMask : {0x1F, 0xFF}) { // the SPS list, then the PPS list
            if (at < record.size())
                take(record[at++] & countMask);
        }
        return sets;
    }
    const size_t arrays = at < record.size() ? record[at++] : 0;
    for (size_t a = 0; a < arrays && at + 3 <= record.size(); ++a) {
        const size_t count = be16(&record[at + 1]); // behind the array's NAL type
        at += 3;
        take(count);
    }
    return sets;
}

PackageOptions h264WithoutPps()
{
    PackageOptions o;
    o.sps = &kSps;
    return o;
}

PackageOptions h265WithoutPps()
{
    PackageOptions o = h265WithoutVps();
    o.pps = nullptr;
    return o;
}

// Opened without some of its parameter sets - an H.265 package with SPS and PPS (it has no
// place for a VPS), an H.264 one with an SPS only or none - a package takes the missing ones the
// stream carries into its decoder record, and into the index in the order a decoder reads
// them (VPS first), also when they come only after the first key frame; the samples stay as
// they were.
struct MissingSetsCase {
    const char *name;
    PackageOptions options;
    std::vector<std::vector<Bytes>> frames; // NAL units of each frame, in call order
    std::vector<Bytes> sets;                // of the decoder record and the index, in order
    std::vector<std::vector<Bytes>> samples;
    bool emptyRecord = false; // an "hvcC" without a VPS: it has nothing a decoder could use
};

class MissingParameterSets : public PackageTest,
                             public ::testing::WithParamInterface<MissingSetsCase> {};

TEST_P(MissingParameterSets, AreTakenFromTheStream)
{
    const MissingSetsCase &c = GetParam();
    RB_Package *package = open(c.options);
    for (const std::vector<Bytes> &frame : c.frames)
        EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB(frame), 0), 1);
    RB_ClosePackage(package);

    const Mp4File file(mp4);
    const VideoCodec codec = c.options.codecs == RB_VIDEO_H265 ? VideoCodec::H265 : VideoCodec::H264;
    EXPECT_EQ(recordSets(codec, decoderRecord(file)), c.emptyRecord ? std::vector<Bytes>{} : c.sets);
    for (size_t i = 0; i < c.samples.size(); ++i)
        EXPECT_EQ(sampleBytes(file, i), lengthPrefixed(c.samples[i])) << "sample " << i;
    expectIndexParameterSets(annexB(c.sets));
}

INSTANTIATE_TEST_SUITE_P(
    Package, MissingParameterSets,
    ::testing::Values(
        MissingSetsCase{"H265VpsInFrontOfTheFirstKeyFrame", h265WithoutVps(),
                        {{kH265Vps, kH265Sps, kH265Pps, kH265Idr}, {kH265P}},
                        {kH265Vps, kH265Sps, kH265Pps}, {{kH265Idr}, {kH265P}}},
        MissingSetsCase{"H265VpsAsAFrameOfItsOwn", h265WithoutVps(), {{kH265Vps}, {kH265Idr}},
                        {kH265Vps, kH265Sps, kH265Pps}, {{kH265Idr}}},
        MissingSetsCase{"H265VpsOnlyAfterTheFirstKeyFrame", h265WithoutVps(),
                        {{kH265Idr}, {kH265P}, {kH265Vps, kH265Sps, kH265Pps, kH265Idr}, {kH265P}},
                        {kH265Vps, kH265Sps, kH265Pps}, {{kH265Idr}, {kH265P}, {kH265Idr}, {kH265P}}},
        MissingSetsCase{"H265VpsOnlyAfterTheFirstKeyFrameAsAFrameOfItsOwn", h265WithoutVps(),
                        {{kH265Idr}, {kH265Vps}, {kH265Idr}}, {kH265Vps, kH265Sps, kH265Pps},
                        {{kH265Idr}, {kH265Idr}}},
        MissingSetsCase{"H265VpsNever", h265WithoutVps(), {{kH265Idr}, {kH265P}},
                        {kH265Sps, kH265Pps}, {{kH265Idr}, {kH265P}}, true},
        MissingSetsCase{"H265VpsAndPps", h265WithoutPps(),
                        {{kH265Vps, kH265Sps, kH265Pps, kH265Idr}, {kH265P}},
                        {kH265Vps, kH265Sps, kH265Pps}, {{kH265Idr}, {kH265P}}},
        MissingSetsCase{"H264PpsInFrontOfTheFirstKeyFrame", h264WithoutPps(),
                        {{kSps, kPps, kIdr}, {kP}}, {kSps, kPps}, {{kIdr}, {kP}}},
        MissingSetsCase{"H264PpsAsAFrameOfItsOwn", h264WithoutPps(), {{kPps}, {kIdr}, {kP}},
                        {kSps, kPps}, {{kIdr}, {kP}}},
        MissingSetsCase{"H264PpsOnlyAfterTheFirstKeyFrame", h264WithoutPps(),
                        {{kIdr}, {kP}, {kSps, kPps, kIdr}, {kP}}, {kSps, kPps},
                        {{kIdr}, {kP}, {kIdr}, {kP}}},
        MissingSetsCase{"H264PpsOnlyAfterTheFirstKeyFrameAsAFrameOfItsOwn", h264WithoutPps(),
                        {{kIdr}, {kPps}, {kIdr}}, {kSps, kPps}, {{kIdr}, {kIdr}}},
        MissingSetsCase{"H264PpsNever", h264WithoutPps(), {{kIdr}, {kP}}, {kSps},
                        {{kIdr}, {kP}}},
        MissingSetsCase{"H264NoneGivenAllOnlyAfterTheFirstKeyFrame", PackageOptions{},
                        {{kIdr}, {kP}, {kSps, kPps, kIdr}}, {kSps, kPps}, {{kIdr}, {kP}, {kIdr}}}),
    [](const ::testing::TestParamInfo<MissingSetsCase> &info) { return std::string(info.param.name); });

TEST_F(PackageTest, IndexRecordsDescribeEverySample)
{
    RB_Package *package = open();
    for (int i = 0; i < 25; ++i)
        packFrame(package, RB_STREAM_VIDEO, i % 10 == 0 ? annexB({kSps, kPps, kIdr}) : annexB({kP}), 0);
    RB_ClosePackage(package);

    const Mp4File file(mp4);
    uint32_t fixed, count;
    const std::vector<uint32_t> sizes = file.sampleSizes(0, &fixed, &count);
    const std::vector<uint32_t> offsets = file.list(0, "stco");
    const std::vector<IndexRecord> records = indexRecords(readAll(kix));
    ASSERT_EQ(records.size(), 25u);
    ASSERT_EQ(offsets.size(), 25u);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].stream, 'V');
        EXPECT_EQ(records[i].number, int32_t(i + 1));
        EXPECT_EQ(records[i].key, i % 10 == 0 ? 1 : 0);
        EXPECT_EQ(records[i].size, sizes[i]);
        EXPECT_EQ(records[i].offset, offsets[i]);
        EXPECT_EQ(records[i].timestamp, int64_t(i) * 40); // derived: no capture times given
    }
}

struct BlockCase {
    const char *name;
    std::string feed; // 'V' or 'A' per frame, in call order
    std::string blocks;
};

class IndexBlocks : public PackageTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(IndexBlocks, AreWrittenPer25FramesInFillOrder)
{
    PackageOptions o;
    o.audio = true;
    RB_Package *package = open(o);
    for (char stream : GetParam().feed) {
        if (stream == 'V')
            EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 0), 1);
        else
            EXPECT_EQ(packFrame(package, RB_STREAM_AUDIO, Bytes(320, 0x55), 0), 1);
    }
    RB_ClosePackage(package);

    const std::vector<IndexRecord> records = indexRecords(readAll(kix));
    std::string blocks;
    for (size_t i = 0; i < records.size(); i += 25) {
        blocks += records[i].stream;
        for (size_t k = 0; k < 25; ++k) {
            EXPECT_EQ(records[i + k].stream, records[i].stream);
            EXPECT_EQ(records[i + k].number, records[i].number + int32_t(k));
        }
    }
    EXPECT_EQ(blocks, GetParam().blocks);
    EXPECT_EQ(readAll(kix).size(), 1024 + 1000 * GetParam().blocks.size());
}

std::string interleaved(int pairs, const char *pair)
{
    std::string s;
    for (int i = 0; i < pairs; ++i)
        s += pair;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, IndexBlocks,
    ::testing::Values(BlockCase{"video24", std::string(24, 'V'), ""},
                      BlockCase{"videoFirst", interleaved(30, "VA"), "VA"},
                      BlockCase{"audioFirst", interleaved(30, "AV"), "AV"},
                      BlockCase{"audioRun", std::string(30, 'A') + std::string(30, 'V'), "AV"},
                      BlockCase{"video50", std::string(50, 'V'), "VV"}),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

TEST_F(PackageTest, RefusesWhatItCannotStore)
{
    PackageOptions o;
    RB_Package *package = open(o);
    ASSERT_NE(package, nullptr);
    Bytes shortCode = {0, 0, 1, 0x65, 0x88};
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, shortCode, 1000), 0);
    EXPECT_EQ(packFrame(package, RB_STREAM_AUDIO, Bytes(320, 0), 1000), 0); // no audio track
    EXPECT_EQ(packFrame(package, 3, annexB({kP}), 1000), 0);
    RB_PackFrame nullData = {RB_STREAM_VIDEO, nullptr, 10, 0, 1000};
    EXPECT_EQ(RB_PackageOneFrame(package, &nullData), 0);
    EXPECT_EQ(RB_PackageOneFrame(package, nullptr), 0);
    EXPECT_EQ(RB_PackageOneFrame(nullptr, &nullData), 0);
    // The refused frames' capture time counts as the previous one.
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 1100), 1);
    RB_ClosePackage(package);
    RB_ClosePackage(nullptr);

    const Mp4File file(mp4);
    EXPECT_EQ(file.pairs(0, "stts"), (Runs{{1, 9000}}));
    EXPECT_EQ(file.list(0, "stco"), (std::vector<uint32_t>{44}));
}

TEST_F(PackageTest, OpenRefusesArgumentsOutsideTheTables)
{
    RB_VideoParams params = {};
    params.width = 160;
    params.height = 120;
    params.frameRate = 25;
    EXPECT_EQ(RB_OpenPackage(&params, 1, 0, nullptr, nullptr, RB_VIDEO_H264), nullptr);
    EXPECT_EQ(RB_OpenPackage(nullptr, 1, 0, mp4.c_str(), nullptr, RB_VIDEO_H264), nullptr);
    EXPECT_EQ(RB_OpenPackage(&params, 1, 0, mp4.c_str(), nullptr, 0x300), nullptr);
    EXPECT_EQ(RB_OpenPackage(&params, 0, 1, mp4.c_str(), nullptr, RB_VIDEO_H264 | 3), nullptr);
    EXPECT_EQ(RB_OpenPackage(&params, 1, 0, dir.file("missing/out.mp4").c_str(), nullptr,
                             RB_VIDEO_H264), nullptr);
    params.frameRate = 0;
    EXPECT_EQ(RB_OpenPackage(&params, 1, 0, mp4.c_str(), nullptr, RB_VIDEO_H264), nullptr);
    // Audio alone needs no video parameters; 0x000 is H.264 as well.
    RB_Package *audioOnly = RB_OpenPackage(nullptr, 0, 1, mp4.c_str(), nullptr, RB_AUDIO_ULAW);
    EXPECT_NE(audioOnly, nullptr);
    RB_ClosePackage(audioOnly);
    params.frameRate = 25;
    RB_Package *plain = RB_OpenPackage(&params, 1, 0, mp4.c_str(), nullptr, 0x000);
    EXPECT_NE(plain, nullptr);
    RB_ClosePackage(plain);
}

TEST_F(PackageTest, WithoutIndexFileThePackageGoesOn)
{
    kix = dir.file("missing/out.kix");
    RB_Package *package = open();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    EXPECT_EQ(file.list(0, "stco").size(), 1u);
    EXPECT_TRUE(readAll(kix).empty());
}

#ifndef _WIN32
// An index whose header cannot be written is no index: said as for one that cannot be
// created, and the package goes on without it.
TEST_F(PackageTest, IndexWhoseHeaderCannotBeWrittenIsDropped)
{
    kix = "/dev/full";
    testing::internal::CaptureStdout();
    RB_Package *package = open();
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(said, "open kix faild /dev/full\n");
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr}), 0), 1);
    RB_ClosePackage(package);
    EXPECT_EQ(Mp4File(mp4).list(0, "stco").size(), 1u);
}
#endif

struct AudioSizeCase {
    int codec;
    const char *entry;
    size_t frameSize;
    uint32_t fixedSize;         // expected stsz sample size
    std::vector<uint32_t> sizes; // expected per-sample list
};

class AudioSizes : public PackageTest, public ::testing::WithParamInterface<AudioSizeCase> {};

TEST_P(AudioSizes, FixedWhileFramesMatchTheCodecSize)
{
    const AudioSizeCase &c = GetParam();
    RB_Package *package = RB_OpenPackage(nullptr, 0, 1, mp4.c_str(), nullptr, c.codec);
    ASSERT_NE(package, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(packFrame(package, RB_STREAM_AUDIO, Bytes(c.frameSize, uint8_t(0x3C)), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    EXPECT_EQ(file.entry(file.find("moov/trak:0/mdia/minf/stbl/stsd"), 0).type(), c.entry);
    uint32_t fixed = 0, count = 0;
    EXPECT_EQ(file.sampleSizes(0, &fixed, &count), c.sizes);
    EXPECT_EQ(fixed, c.fixedSize);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(file.bytes().size() > 44 + 3 * c.frameSize, true);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioSizes,
    ::testing::Values(AudioSizeCase{RB_AUDIO_AMR, "samr", 42, 42, {}},
                      AudioSizeCase{RB_AUDIO_ALAW, "alaw", 320, 320, {}},
                      AudioSizeCase{RB_AUDIO_ULAW, "ulaw", 320, 320, {}},
                      // Frames of another length keep their true sizes.
                      AudioSizeCase{RB_AUDIO_ALAW, "alaw", 160, 0, {160, 160, 160}},
                      AudioSizeCase{RB_AUDIO_AMR, "samr", 32, 0, {32, 32, 32}}));

TEST_F(PackageTest, KeyFrameKeepsAllItsSlices)
{
    const Bytes secondSlice = {0x65, 0x08, 0x11, 0x22};
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr}), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr, secondSlice}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    uint32_t fixed, count;
    const std::vector<uint32_t> sizes = file.sampleSizes(0, &fixed, &count);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], uint32_t(4 + kIdr.size() + 4 + secondSlice.size()));
    EXPECT_EQ(sampleBytes(file, 1), lengthPrefixed({kIdr, secondSlice}));
    EXPECT_EQ(file.list(0, "stss"), (std::vector<uint32_t>{1, 2}));
}

const Bytes kAud = {0x09, 0xF0};
const Bytes kSei = {0x06, 0x05, 0x01, 0xAA, 0x80};
const Bytes kSlice2 = {0x41, 0x08, 0x11, 0x22};
const Bytes kSlice3 = {0x41, 0x04, 0x33, 0x44};

struct LeadCase {
    const char *name;
    std::vector<Bytes> frame;     // NAL units of the key frame
    std::vector<Bytes> sample;    // what its sample holds
};

class AccessUnitShapes : public PackageTest, public ::testing::WithParamInterface<LeadCase> {};

// Delimiters and SEI in front, parameter sets anywhere before the picture: the first slice
// classifies the frame, the parameter sets go to avcC and the index, everything else stays
// in the sample, each unit behind its own length.
TEST_P(AccessUnitShapes, FindTheKeyFrameAndItsParameterSets)
{
    const LeadCase &c = GetParam();
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB(c.frame), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kAud, kP}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    EXPECT_EQ(decoderRecord(file), avcRecord(kSps, {kPps}));
    EXPECT_EQ(file.list(0, "stss"), (std::vector<uint32_t>{1}));
    EXPECT_EQ(sampleBytes(file, 0), lengthPrefixed(c.sample));
    EXPECT_EQ(sampleBytes(file, 1), lengthPrefixed({kAud, kP}));
    expectIndexParameterSets(annexB({kSps, kPps}));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AccessUnitShapes,
    ::testing::Values(LeadCase{"spsLed", {kSps, kPps, kIdr}, {kIdr}},
                      LeadCase{"audLed", {kAud, kSps, kPps, kSei, kIdr}, {kAud, kSei, kIdr}},
                      LeadCase{"seiLed", {kSei, kSps, kPps, kIdr}, {kSei, kIdr}},
                      LeadCase{"ppsAfterSei", {kSps, kSei, kPps, kIdr}, {kSei, kIdr}}),
    [](const ::testing::TestParamInfo<LeadCase> &info) { return std::string(info.param.name); });

// An open-GOP stream cut before an I picture that is no IDR: its parameter sets are
// collected, and no slice of any picture is lost while that goes on.
TEST_F(PackageTest, CollectingKeepsEverySliceOfPicturesBeforeTheFirstKeyFrame)
{
    RB_Package *package = open();
    const Bytes threeSlices = annexB({kSps, kPps, kP, kSlice2, kSlice3});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, threeSlices, 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr, kSlice2}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    EXPECT_EQ(decoderRecord(file), avcRecord(kSps, {kPps}));
    for (size_t n = 0; n < 3; ++n)
        EXPECT_EQ(sampleBytes(file, n), lengthPrefixed({kP, kSlice2, kSlice3}));
    EXPECT_EQ(sampleBytes(file, 3), lengthPrefixed({kIdr, kSlice2}));
    EXPECT_EQ(file.list(0, "stss"), (std::vector<uint32_t>{4}));
    // Each distinct parameter set once in the index, however often it was sent.
    expectIndexParameterSets(annexB({kSps, kPps}));
}

// Samples without a single key frame say so with an empty sync-sample table.
TEST_F(PackageTest, StreamWithoutKeyFramesHasAnEmptySyncTable)
{
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kP}), 0), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    const Box stss = file.find("moov/trak:0/mdia/minf/stbl/stss");
    ASSERT_TRUE(stss.found());
    EXPECT_EQ(be32(stss.payload() + 4), 0u);
}

// Parameter sets sent as frames of their own are collected; they make no sample, take no
// frame number and no time. Later repeats are accepted, other sets go with the next picture.
TEST_F(PackageTest, ParameterSetsAsFramesOfTheirOwn)
{
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps}), 1000), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kPps}), 1000), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kIdr}), 1000), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps}), 1040), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kOtherSps}), 1040), 1);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSei}), 1040), 0);
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 1040), 1);
    for (int i = 0; i < 23; ++i)
        packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 1080 + 40 * i);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    EXPECT_EQ(decoderRecord(file), avcRecord(kSps, {kPps}));
    EXPECT_EQ(file.list(0, "stco").size(), 25u);
    EXPECT_EQ(file.pairs(0, "stts"), (Runs{{25, 3600}}));
    EXPECT_EQ(sampleBytes(file, 0), lengthPrefixed({kIdr}));
    EXPECT_EQ(sampleBytes(file, 1), lengthPrefixed({kSps, kOtherSps, kPps, kP}));
    const std::vector<IndexRecord> records = indexRecords(readAll(kix));
    ASSERT_EQ(records.size(), 25u);
    EXPECT_EQ(records[0].key, 1);
    EXPECT_EQ(records[0].timestamp, 1000);
    EXPECT_EQ(records[1].timestamp, 1040);
    expectIndexParameterSets(annexB({kSps, kPps}));
}

// The camera's parameter sets change after the first key frame (same ids, new content: a
// new resolution or bitrate). Whatever way they arrive, each picture must decode from what
// the readers hand out: from the change on, every key sample (and the picture right after a
// change) carries the parameter sets in force, the H.264 entry turns "avc3" (parameter sets
// in the samples allowed), and the index marks those samples.
const Bytes kSps2 = {0x67, 0x4D, 0x40, 0x1F, 0xAB, 0xCD}; // id 0, another level
const Bytes kPps2 = {0x68, 0xEF, 0x3C, 0x80};             // id 0, other content

struct ChangeCase {
    const char *name;
    std::vector<std::vector<Bytes>> frames;  // after the first {kSps, kPps, kIdr}
    std::vector<std::vector<Bytes>> samples; // what the pictures among them hold
    std::vector<int> flagged;                // 1-based numbers of the flagged records
    const char *entry;
};

class ParameterSetChanges : public PackageTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ParameterSetChanges, TravelWithThePicturesThatNeedThem)
{
    const ChangeCase &c = GetParam();
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, kIdr}), 0), 1);
    for (const std::vector<Bytes> &frame : c.frames)
        EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB(frame), 0), 1);
    const int pictures = 1 + int(c.samples.size());
    for (int n = pictures; n < 25; ++n) // a whole block of index records
        EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kP}), 0), 1);
    RB_ClosePackage(package);

    const Mp4File file(mp4);
    EXPECT_EQ(file.entry(file.find("moov/trak:0/mdia/minf/stbl/stsd"), 0).type(), c.entry);
    EXPECT_EQ(decoderRecord(file), avcRecord(kSps, {kPps})); // the first sets stay the entry's
    for (size_t i = 0; i < c.samples.size(); ++i)
        EXPECT_EQ(sampleBytes(file, i + 1), lengthPrefixed(c.samples[i])) << "sample " << i + 2;
    std::vector<int> flagged;
    for (const IndexRecord &r : indexRecords(readAll(kix))) {
        if (r.flags & 1)
            flagged.push_back(r.number);
    }
    EXPECT_EQ(flagged, c.flagged);
    expectIndexParameterSets(annexB({kSps, kPps}));

    // Both readers hand the samples out as they are; only a key sample without an SPS of its
    // own gets the entry's parameter sets in front.
    RB_MediaInfo media;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4.c_str(), &media, 0);
    RB_IndexInfo indexInfo;
    RB_IndexReader *index = RB_OpenFile(mp4.c_str(), nullptr, kix.c_str(), &indexInfo);
    ASSERT_NE(unpacker, nullptr);
    ASSERT_NE(index, nullptr);
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const int n = int(i) + 2;
        RB_FrameRequest a = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        RB_FrameRequest b = a;
        ASSERT_EQ(RB_UnpkgOneFrame(unpacker, &a), 1);
        ASSERT_EQ(RB_ReadFile(index, &b), 1);
        std::vector<Bytes> expected = c.samples[i];
        const bool key = std::find(expected.begin(), expected.end(), kIdr) != expected.end();
        if (key && std::find(expected.begin(), expected.end(), kSps) == expected.end() &&
            std::find(expected.begin(), expected.end(), kSps2) == expected.end())
            expected.insert(expected.begin(), {kSps, kPps});
        EXPECT_EQ(Bytes(a.data, a.data + a.size), annexB(expected)) << "frame " << n;
        EXPECT_EQ(Bytes(b.data, b.data + b.size), annexB(expected)) << "frame " << n;
        EXPECT_EQ(a.keyFrame & 0xFF, key ? 1 : 0) << "frame " << n;
        EXPECT_EQ(b.keyFrame & 0xFF, key ? 1 : 0) << "frame " << n;
    }
    RB_CloseUnpkg(unpacker);
    RB_CloseFile(index);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ParameterSetChanges,
    ::testing::Values(
        ChangeCase{"sameSetsAgain", {{kSps, kPps, kIdr}, {kP}}, {{kIdr}, {kP}}, {}, "avc1"},
        ChangeCase{"withEveryKeyFrame",
                   {{kSps2, kPps2, kIdr}, {kP}, {kSps2, kPps2, kIdr}},
                   {{kSps2, kPps2, kIdr}, {kP}, {kSps2, kPps2, kIdr}}, {2, 4}, "avc3"},
        ChangeCase{"onlyOnce",
                   {{kSps2, kPps2, kIdr}, {kP}, {kIdr}},
                   {{kSps2, kPps2, kIdr}, {kP}, {kSps2, kPps2, kIdr}}, {2, 4}, "avc3"},
        ChangeCase{"asFramesOfTheirOwn",
                   {{kSps2}, {kPps2}, {kIdr}, {kP}},
                   {{kSps2, kPps2, kIdr}, {kP}}, {2}, "avc3"},
        ChangeCase{"behindADelimiter",
                   {{kAud, kSps2, kPps2, kSei, kIdr}, {kAud, kIdr}},
                   {{kAud, kSps2, kPps2, kSei, kIdr}, {kAud, kSps2, kPps2, kIdr}}, {2, 3}, "avc3"},
        ChangeCase{"pictureSetOnly",
                   {{kPps2, kP}, {kP}, {kIdr}},
                   {{kSps, kPps2, kP}, {kP}, {kSps, kPps2, kIdr}}, {2, 4}, "avc3"},
        ChangeCase{"backToTheFirst",
                   {{kSps2, kPps2, kIdr}, {kSps, kPps, kIdr}},
                   {{kSps2, kPps2, kIdr}, {kSps, kPps, kIdr}}, {2, 3}, "avc3"}),
    [](const ::testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

TEST_F(PackageTest, ParameterSetsBeyondTheIndexBlockStayInTheMp4Only)
{
    Bytes bigSps = kSps;
    bigSps.resize(1000, 0x5A);
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({bigSps, kPps, kIdr}), 0), 1);
    RB_ClosePackage(package);
    const Bytes record = decoderRecord(Mp4File(mp4));
    ASSERT_GE(record.size(), 8u);
    EXPECT_EQ(record[5], 0xE1);
    EXPECT_EQ(be16(&record[6]), 1000);
    expectIndexParameterSets(annexB({kPps}));
}

TEST_F(PackageTest, ParameterSetsGivenAtOpenBeyondTheIndexBlockLeaveItEmpty)
{
    Bytes bigSps = kSps;
    bigSps.resize(985, 0x5A); // 985 + 4 + 8 > 992
    PackageOptions o;
    o.sps = &bigSps;
    o.pps = &kPps;
    RB_ClosePackage(open(o));
    EXPECT_EQ(decoderRecord(Mp4File(mp4)), avcRecord(bigSps, {kPps}));
    const Bytes index = readAll(kix);
    ASSERT_EQ(index.size(), 1024u);
    EXPECT_EQ(be32(&index[28]), 0u);
    EXPECT_EQ(Bytes(index.begin() + 32, index.end()), Bytes(992, 0));
}

TEST_F(PackageTest, PpsOfAnotherLengthOpensASecondDescription)
{
    const Bytes ppsB = {0x68, 0xCE, 0x3C, 0x81};
    const Bytes ppsC = {0x68, 0xCE, 0x3C, 0x81, 0x40};
    RB_Package *package = open();
    EXPECT_EQ(packFrame(package, RB_STREAM_VIDEO, annexB({kSps, kPps, ppsB, ppsC, kIdr}), 0), 1);
    RB_ClosePackage(package);
    const Mp4File file(mp4);
    const Box stsd = file.find("moov/trak:0/mdia/minf/stbl/stsd");
    EXPECT_EQ(be32(stsd.payload() + 4), 2u);
    EXPECT_EQ(decoderRecord(file, 1), avcRecord(kSps, {ppsC}));
    EXPECT_EQ(decoderRecord(file, 0), avcRecord(kSps, {kPps, ppsB}));
}

struct StreamCase {
    const char *name;
    StreamInput input;
    const char *entry;
    const char *audioEntry;
};

class PackagedStreams : public PackageTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(PackagedStreams, StoreEveryAccessUnitAndAudioFrame)
{
    const StreamCase &c = GetParam();
    ASSERT_EQ(packStream(c.input, mp4, kix), 0);
    const Mp4File file(mp4);
    const Box entry = file.entry(file.find("moov/trak:0/mdia/minf/stbl/stsd"), 0);
    EXPECT_EQ(entry.type(), c.entry);
    uint32_t fixed = 0, count = 0;
    EXPECT_EQ(file.sampleSizes(0, &fixed, &count).size(), 250u);
    std::vector<uint32_t> keys;
    for (uint32_t k = 1; k <= 250; k += 25)
        keys.push_back(k);
    EXPECT_EQ(file.list(0, "stss"), keys);
    file.sampleSizes(1, &fixed, &count);
    EXPECT_EQ(fixed, 320u);
    EXPECT_EQ(count, 250u);
    EXPECT_EQ(file.entry(file.find("moov/trak:1/mdia/minf/stbl/stsd"), 0).type(), c.audioEntry);
    // 10 s at 25 fps; every sample its own chunk.
    EXPECT_EQ(file.pairs(0, "stts"), (std::vector<std::pair<uint32_t, uint32_t>>{{250, 3600}}));
    EXPECT_EQ(file.list(0, "stco").size(), 250u);
    EXPECT_EQ(readAll(kix).size(), 1024u + 20 * 1000);
}

// Damaged access units (as a faulty camera could send): each call stores or refuses the
// frame, hands the caller's buffer back unchanged, and the package still closes to an MP4.
TEST_P(PackagedStreams, SurviveDamagedFrames)
{
    const StreamCase &c = GetParam();
    std::vector<Bytes> units = accessUnits(c.input.codec, c.input.video);
    units.resize(60);
    RB_VideoParams params = {};
    params.width = 160;
    params.height = 120;
    params.frameRate = 25;
    const int codecs = c.input.codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264;
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 20; ++round) {
        RB_Package *package = RB_OpenPackage(&params, 1, 0, mp4.c_str(), kix.c_str(), codecs);
        ASSERT_NE(package, nullptr);
        for (Bytes unit : units) {
            for (int i = 0; i < 4; ++i)
                unit[next() % unit.size()] ^= uint8_t(1u << (next() % 8));
            unit.resize(1 + next() % unit.size());
            const Bytes sent = unit;
            RB_PackFrame f = {RB_STREAM_VIDEO, unit.data(), int(unit.size()), 0, 0};
            const int result = RB_PackageOneFrame(package, &f);
            ASSERT_TRUE(result == 0 || result == 1);
            ASSERT_EQ(unit, sent);
        }
        RB_ClosePackage(package);
        ASSERT_TRUE(Mp4File(mp4).find("moov/mvhd").found());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, PackagedStreams,
    ::testing::Values(
        StreamCase{"h264_alaw", {VideoCodec::H264, "small.h264", "small.alaw", RB_AUDIO_ALAW, true}, "avc1", "alaw"},
        StreamCase{"h265_ulaw", {VideoCodec::H265, "small.h265", "small.ulaw", RB_AUDIO_ULAW, true}, "hev1", "ulaw"}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace test
} // namespace REELBOX
