// What the readers allocate for files whose boxes and headers claim far more than the files
// hold: every allocation of the reader units is counted (global operator new of this test
// program), and the peak while opening and reading each crafted file is printed and bounded.
// The large files are sparse: they cost no disk space where the file system allows it.
#include "counting_allocator.h"
#include "kix/kix_reader.h"
#include "mp4/mp4_unpacker.h"
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace rbtest;

namespace {

using REELBOX::FrameOutput;

constexpr uint32_t kSparseSize = 200u << 20;
// Far below any of the claims; the readers' own tables and buffers for these small tracks
// take a few KiB.
constexpr size_t kBound = 1u << 20;

// Writes `head` and makes the file `size` bytes long without writing the rest.
void writeSparse(const std::string &path, const Bytes &head, uint32_t size)
{
    writeBytes(path, head);
    FILE *f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fseek(f, long(size - 1), SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0, f), 0);
    std::fclose(f);
}

// Peak bytes allocated while `work` runs, above what was allocated before.
template<typename Work>
size_t peakOf(const char *what, Work work)
{
    const size_t before = countedBytes();
    resetPeakBytes();
    work();
    const size_t peak = peakBytes() - before;
    std::printf("peak allocation, %s: %zu bytes\n", what, peak);
    return peak;
}

// Opens the file and reads every video frame; the number of frames.
int openAndReadAll(const std::string &path)
{
    REELBOX::MediaSummary summary;
    std::unique_ptr<REELBOX::Mp4Unpacker> u = REELBOX::Mp4Unpacker::open(path.c_str(), &summary);
    EXPECT_TRUE(u);
    FrameOutput out;
    for (int n = 1; u && n <= summary.videoFrames; ++n)
        u->readFrame(REELBOX::kVideoStream, uint32_t(n), &out);
    return summary.videoFrames;
}

uint32_t loadSize(const Bytes &file, size_t at)
{
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
}

const Bytes kSps{0x67, 0x42, 0xC0, 0x0D, 0xAA};
const Bytes kPps{0x68, 0xCE, 0x3C, 0x80};

TrackSpec smallTrack()
{
    TrackSpec t;
    t.config = avcConfig(kSps, kPps);
    t.samples = {lengthPrefixed({{0x65, 0x88, 0x84}}), lengthPrefixed({{0x41, 0x9A}}),
                 lengthPrefixed({{0x41, 0x9B}})};
    t.keys = {1};
    return t;
}

// The movie box's size reaches over the whole sparse tail, which it does not use.
TEST(ReaderMemory, MovieBoxThatClaimsTheWholeFile)
{
    const Bytes tables = buildMp4({smallTrack()});
    // The built file ends with the movie box: stretch it over the rest of the sparse file.
    size_t moov = 0;
    for (size_t pos = 0; pos + 8 <= tables.size(); pos += loadSize(tables, pos))
        moov = pos;
    Bytes file = tables;
    setBe32(file, moov, kSparseSize - uint32_t(moov));
    // The tail inside the movie box is one free box of zeros.
    const uint32_t freeSize = kSparseSize - uint32_t(file.size());
    putBe32(file, freeSize);
    appendText(file, "free");
    const std::string path = tempPath("moov.mp4");
    writeSparse(path, file, kSparseSize);
    EXPECT_LT(peakOf("movie box of 200 MiB around 1 KiB of tables", [&] { openAndReadAll(path); }), kBound);
}

// One sample claims nearly all of a sparse file: more than any frame buffer may take.
TEST(ReaderMemory, SampleThatClaimsTheWholeFile)
{
    TrackSpec t = smallTrack();
    Bytes stsz;
    putBe32(stsz, 0);
    putBe32(stsz, 3);
    putBe32(stsz, uint32_t(t.samples[0].size()));
    putBe32(stsz, kSparseSize - 4096);
    putBe32(stsz, uint32_t(t.samples[2].size()));
    t.rawStsz = fullBox("stsz", stsz);
    const std::string path = tempPath("sample.mp4");
    writeSparse(path, buildMp4({t}), kSparseSize);
    EXPECT_LT(peakOf("sample of 200 MiB in a sparse file", [&] { openAndReadAll(path); }), kBound);
}

// A fragment run of defaults claims two billion samples in a small file: the samples that
// the file holds are kept, as runs.
TEST(ReaderMemory, FragmentRunThatClaimsBillionsOfSamples)
{
    Bytes file = buildMp4({smallTrack()});
    const auto withFlags = [](const char *type, uint32_t flags, const Bytes &payload) {
        Bytes p;
        putBe32(p, flags);
        append(p, payload);
        return box(type, p);
    };
    Bytes tfhd;
    for (uint32_t v : {0u, 3600u, 7u}) // track 0 (the built track's ID), duration, size
        putBe32(tfhd, v);
    Bytes trun;
    putBe32(trun, 0x7FFFFFFF);
    putBe32(trun, 0); // data offset: set below
    Bytes traf = withFlags("tfhd", 0x020018, tfhd); // base is the moof; default duration, size
    append(traf, withFlags("trun", 0x000001, trun));
    const Bytes moof = box("moof", box("traf", traf));
    const uint32_t dataOffset = uint32_t(moof.size() + 8);
    Bytes fragment = moof;
    setBe32(fragment, fragment.size() - 4, dataOffset);
    append(fragment, box("mdat", Bytes(7 * 10000, 0)));
    append(file, fragment);
    const std::string path = tempPath("fragment.mp4");
    writeBytes(path, file);
    int frames = 0;
    EXPECT_LT(peakOf("fragment run claiming 2^31 samples", [&] { frames = openAndReadAll(path); }), kBound);
    EXPECT_EQ(frames, 3 + 10000);
}

// A 1 KiB index whose header claims a 16384 x 16384 picture, beside a small media file.
TEST(ReaderMemory, IndexHeaderWithAHugePicture)
{
    Bytes index{1, 2, 3, 6, 0, 0, 0, 1};
    index.resize(12, 0);
    appendText(index, "avc1");
    putBe32(index, 250);
    putBe32(index, 16384);
    putBe32(index, 16384);
    putBe32(index, 0);
    index.resize(1024, 0);
    const std::string media = tempPath("media.mp4");
    const std::string kix = tempPath("index.kix");
    writeBytes(media, Bytes(2048, 0));
    writeBytes(kix, index);
    const size_t peak = peakOf("1 KiB index claiming 16384x16384 beside 2 KiB of media", [&] {
        REELBOX::IndexSummary summary;
        std::unique_ptr<REELBOX::KixReader> r = REELBOX::KixReader::open(media.c_str(), kix.c_str(), &summary);
        ASSERT_TRUE(r);
        EXPECT_EQ(summary.width, 16384);
    });
    EXPECT_LT(peak, kBound);
}

} // namespace
