// Helpers of the reader tests: file bytes, temporary paths and a small MP4 builder that
// writes exactly the boxes a test needs (including broken ones).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The interface records are packed to 4 bytes (their 32-bit layout); on 64-bit systems an
// int64 field such as RB_FrameRequest::timestamp is then not 8-aligned, so the tests
// compare copies of it (int64_t(r.timestamp)), never references to it.
namespace rbtest {

using Bytes = std::vector<uint8_t>;

std::string dataPath(const std::string &name);
std::string tempPath(const std::string &name);
Bytes readBytes(const std::string &path);
void writeBytes(const std::string &path, const Bytes &bytes);

void putBe16(Bytes &out, uint32_t v);
void putBe32(Bytes &out, uint32_t v);
void putLe32(Bytes &out, uint32_t v);
// Overwrites the 4 bytes at `at` with v, big-endian.
void setBe32(Bytes &out, size_t at, uint32_t v);
void putLe64(Bytes &out, uint64_t v);
void append(Bytes &out, const Bytes &more);
void appendText(Bytes &out, const char *text);
Bytes box(const char *type, const Bytes &payload);
// A full box: version/flags 0 before the payload.
Bytes fullBox(const char *type, const Bytes &payload);

// One track of a built MP4: its samples are written to "mdat" in order, one chunk each
// unless samplesPerChunk says otherwise. A non-empty raw table replaces the generated box.
struct TrackSpec
{
    bool video = true;
    const char *entryType = "avc1";
    const char *configType = "avcC";
    Bytes config;               // decoder configuration payload (video only)
    uint32_t timescale = 90000;
    uint32_t delta = 3600;
    uint32_t fixedSize = 0;     // audio: fixed sample size instead of a size list
    uint32_t samplesPerChunk = 1;
    std::vector<Bytes> samples;
    std::vector<uint32_t> keys; // 1-based sync samples
    Bytes rawStts, rawStsz, rawStsc, rawStco, rawStss;
};

Bytes buildMp4(const std::vector<TrackSpec> &tracks);

// avcC payload with one SPS and one PPS (4-byte lengths).
Bytes avcConfig(const Bytes &sps, const Bytes &pps);
// A sample of length-prefixed NAL units (`lengthSize` bytes of big-endian length each).
Bytes lengthPrefixed(const std::vector<Bytes> &nals, int lengthSize = 4);
// The same units as Annex-B (00 00 00 01 before each).
Bytes annexB(const std::vector<Bytes> &nals);

} // namespace rbtest
