// Test helper: reads an MP4 file and finds boxes by path, to check what the writer put
// where without going through the library's own reader.
#ifndef REELBOX_TESTS_MP4_LAYOUT_H
#define REELBOX_TESTS_MP4_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace REELBOX {
namespace test {

std::vector<uint8_t> readAll(const std::string &path);
uint32_t be32(const uint8_t *p);
uint16_t be16(const uint8_t *p);

struct Box {
    const uint8_t *begin = nullptr; // box header
    size_t size = 0;                // whole box
    const uint8_t *payload() const { return begin + 8; }
    size_t payloadSize() const { return size - 8; }
    bool found() const { return begin != nullptr; }
    std::string type() const { return std::string(reinterpret_cast<const char *>(begin + 4), 4); }
};

// A closed package as a recorder killed before closing leaves it: the movie box cut off and
// the media-data size 0 again.
std::vector<uint8_t> unclosed(const std::vector<uint8_t> &closed);
// The offsets where two files of equal size differ outside the creation and modification
// times of "mvhd", "tkhd" and "mdhd" (a repair writes its own); all of them when the sizes
// differ.
std::vector<size_t> differencesButTimes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// Children of a container payload.
std::vector<Box> children(const uint8_t *data, size_t size);

class Mp4File
{
public:
    explicit Mp4File(const std::string &path);
    bool valid() const { return !m_bytes.empty(); }
    const std::vector<uint8_t> &bytes() const { return m_bytes; }

    // "moov/trak:1/mdia/minf/stbl/stts": ":n" picks the n-th box of that type (from 0).
    // Sample entries: "stsd" payload has an 8-byte head, then the entries; use entry().
    Box find(const std::string &path) const;
    // Sample entry `index` of the given "stsd" box.
    Box entry(const Box &stsd, int index) const;

    // Per-track table readers (track index from 0 in file order).
    std::vector<std::pair<uint32_t, uint32_t>> pairs(int track, const char *box) const; // stts, ctts
    std::vector<uint32_t> list(int track, const char *box) const;                       // stss, stco
    std::vector<uint32_t> sampleSizes(int track, uint32_t *fixedSize, uint32_t *count) const;
    std::vector<uint32_t> stsc(int track) const; // flattened triples

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace test
} // namespace REELBOX

#endif
