/*
 * Implements the reader tests' helpers: whole-file reads and writes, per-test temporary paths,
 * big- and little-endian byte writers, and a small MP4 builder. buildMp4 lays out "ftyp", then one
 * "mdat" holding every track's samples track after track, then "moov". It gathers the chunk
 * offsets while appending samples, and track, sampleTable and sampleEntry nest those offsets into
 * each "trak". A non-empty raw table in a TrackSpec takes the place of the generated box, which is
 * how tests inject broken tables.
 */
#include "reader_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace rbtest {

std::string dataPath(const std::string &name)
{
    return std::string(REELBOX_TEST_DATA_DIR) + "/" + name;
}

std::string tempPath(const std::string &name)
{
    // Joins suite and test name so tests do not share files; outside a running test the name part
    // is "t".
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = info ? std::string(info->test_suite_name()) + "_" + info->name() : "t";
    // Parameterized suite and test names contain '/', which would otherwise read as a directory in
    // the path.
    for (char &c : unique) {
        if (c == '/')
            c = '_';
    }
    return ::testing::TempDir() + "rbtest_" + unique + "_" + name;
}

Bytes readBytes(const std::string &path)
{
    Bytes out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw std::runtime_error("cannot open " + path);
    // Reads in 64 KiB pieces until fread returns 0, at end of file or on a read error alike.
    uint8_t buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

void writeBytes(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path);
    // An empty vector yields an empty file; nothing is written.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void putBe16(Bytes &out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putBe32(Bytes &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void setBe32(Bytes &out, size_t at, uint32_t v)
{
    // Indexes with operator[] and no bounds check: `out` must already hold at least at + 4 bytes.
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

void putLe32(Bytes &out, uint32_t v)
{
    for (int s = 0; s < 32; s += 8)
        out.push_back(uint8_t(v >> s));
}

void putLe64(Bytes &out, uint64_t v)
{
    for (int s = 0; s < 64; s += 8)
        out.push_back(uint8_t(v >> s));
}

void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

void appendText(Bytes &out, const char *text)
{
    out.insert(out.end(), text, text + std::strlen(text));
}

Bytes box(const char *type, const Bytes &payload)
{
    Bytes out;
    // The size counts the 8-byte header, so a 4-byte payload gives a box of size 12.
    putBe32(out, uint32_t(payload.size() + 8));
    appendText(out, type);
    append(out, payload);
    return out;
}

Bytes fullBox(const char *type, const Bytes &payload)
{
    Bytes p(4, 0);
    append(p, payload);
    return box(type, p);
}

namespace {

Bytes sampleEntry(const TrackSpec &t)
{
    // Six reserved bytes, then data reference index 1.
    Bytes p(6, 0);
    putBe16(p, 1);
    if (t.video) {
        p.insert(p.end(), 16, 0);
        // Every video entry says 160x120, whatever the decoder configuration holds.
        putBe16(p, 160);
        putBe16(p, 120);
        putBe32(p, 0x00480000);
        putBe32(p, 0x00480000);
        putBe32(p, 0);
        putBe16(p, 1);
        p.insert(p.end(), 32, 0);
        putBe16(p, 0x18);
        putBe16(p, 0xFFFF);
        // With a null configType the entry has no configuration box at all.
        if (t.configType)
            append(p, box(t.configType, t.config));
    } else {
        p.insert(p.end(), 8, 0);
        // Audio entry: one channel, 16-bit samples, 8000 Hz as 16.16 fixed point.
        putBe16(p, 1);
        putBe16(p, 16);
        putBe32(p, 0);
        putBe32(p, 8000u << 16);
    }
    return box(t.entryType, p);
}

Bytes sampleTable(const TrackSpec &t, const std::vector<uint32_t> &chunkOffsets)
{
    const uint32_t n = uint32_t(t.samples.size());
    Bytes stsd;
    putBe32(stsd, 1);
    append(stsd, sampleEntry(t));
    Bytes stts;
    // A single time-to-sample entry: all n samples last `delta`.
    putBe32(stts, 1);
    putBe32(stts, n);
    putBe32(stts, t.delta);
    Bytes stss;
    putBe32(stss, uint32_t(t.keys.size()));
    for (uint32_t k : t.keys)
        putBe32(stss, k);
    Bytes stsc;
    putBe32(stsc, 1);
    // A single entry: from chunk 1 on, every chunk holds samplesPerChunk samples, description 1.
    putBe32(stsc, 1);
    putBe32(stsc, t.samplesPerChunk);
    putBe32(stsc, 1);
    Bytes stsz;
    putBe32(stsz, t.fixedSize);
    putBe32(stsz, n);
    // A non-zero fixed size leaves out the per-sample size list.
    if (t.fixedSize == 0) {
        for (const Bytes &s : t.samples)
            putBe32(stsz, uint32_t(s.size()));
    }
    Bytes stco;
    putBe32(stco, uint32_t(chunkOffsets.size()));
    for (uint32_t o : chunkOffsets)
        putBe32(stco, o);

    Bytes stbl = fullBox("stsd", stsd);
    append(stbl, t.rawStts.empty() ? fullBox("stts", stts) : t.rawStts);
    // Without keys and without a raw stss, no sync-sample box is written.
    if (!t.keys.empty() || !t.rawStss.empty())
        append(stbl, t.rawStss.empty() ? fullBox("stss", stss) : t.rawStss);
    append(stbl, t.rawStsc.empty() ? fullBox("stsc", stsc) : t.rawStsc);
    append(stbl, t.rawStsz.empty() ? fullBox("stsz", stsz) : t.rawStsz);
    append(stbl, t.rawStco.empty() ? fullBox("stco", stco) : t.rawStco);
    return box("stbl", stbl);
}

Bytes track(const TrackSpec &t, const std::vector<uint32_t> &chunkOffsets)
{
    Bytes mdhd;
    putBe32(mdhd, 0);
    putBe32(mdhd, 0);
    putBe32(mdhd, t.timescale);
    // Media duration is samples times delta, e.g. 3 samples of 3600 give 10800, 0.12 s at 90000.
    putBe32(mdhd, uint32_t(t.samples.size()) * t.delta);
    putBe32(mdhd, 0);
    Bytes hdlr(4, 0);
    appendText(hdlr, t.video ? "vide" : "soun");
    hdlr.insert(hdlr.end(), 13, 0);
    Bytes minf = t.video ? fullBox("vmhd", Bytes(8, 0)) : fullBox("smhd", Bytes(4, 0));
    append(minf, sampleTable(t, chunkOffsets));
    Bytes mdia = fullBox("mdhd", mdhd);
    append(mdia, fullBox("hdlr", hdlr));
    append(mdia, box("minf", minf));
    // The track header and, below, the movie header are all zeros.
    Bytes tkhd(80, 0);
    Bytes trak = fullBox("tkhd", tkhd);
    append(trak, box("mdia", mdia));
    return box("trak", trak);
}

} // namespace

Bytes buildMp4(const std::vector<TrackSpec> &tracks)
{
    Bytes file = box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 0, 0});
    Bytes mdat;
    std::vector<std::vector<uint32_t>> offsets(tracks.size());
    // The first sample byte follows the 16-byte "ftyp" and the 8-byte "mdat" header, so the first
    // chunk offset is 24.
    const size_t mdatStart = file.size() + 8;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackSpec &t = tracks[i];
        for (size_t s = 0; s < t.samples.size(); ++s) {
            // A new chunk starts every samplesPerChunk samples; each track's chunks are contiguous
            // because tracks are appended one after another.
            if (s % t.samplesPerChunk == 0)
                offsets[i].push_back(uint32_t(mdatStart + mdat.size()));
            append(mdat, t.samples[s]);
        }
    }
    append(file, box("mdat", mdat));
    Bytes moov = fullBox("mvhd", Bytes(96, 0));
    for (size_t i = 0; i < tracks.size(); ++i)
        append(moov, track(tracks[i], offsets[i]));
    append(file, box("moov", moov));
    return file;
}

Bytes avcConfig(const Bytes &sps, const Bytes &pps)
{
    // Version 1, profile from sps[1] (66 if the SPS is too short), compatibility 0, level 13; 0xFF
    // ends in lengthSizeMinusOne 3, so 4-byte lengths, and 0xE1 ends in 1, so one SPS.
    Bytes c{1, sps.size() > 1 ? sps[1] : uint8_t(66), 0, 13, 0xFF, 0xE1};
    putBe16(c, uint32_t(sps.size()));
    append(c, sps);
    c.push_back(1);
    putBe16(c, uint32_t(pps.size()));
    append(c, pps);
    return c;
}

Bytes lengthPrefixed(const std::vector<Bytes> &nals, int lengthSize)
{
    Bytes out;
    for (const Bytes &n : nals) {
        // Writes the length in lengthSize big-endian bytes: a 3-byte unit with lengthSize 4 gets
        // 00 00 00 03.
        for (int shift = 8 * (lengthSize - 1); shift >= 0; shift -= 8)
            out.push_back(uint8_t(n.size() >> shift));
        append(out, n);
    }
    return out;
}

Bytes annexB(const std::vector<Bytes> &nals)
{
    Bytes out;
    for (const Bytes &n : nals) {
        // Always the 4-byte start code, never the 3-byte form.
        append(out, Bytes{0, 0, 0, 1});
        append(out, n);
    }
    return out;
}

} // namespace rbtest
