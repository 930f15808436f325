/*
 * Reads a whole MP4 into memory and walks its box tree by slash-separated type paths, reading
 * table fields as big-endian integers. children splits a payload into size-prefixed boxes, and
 * Mp4File::find calls it once per path level. pairs, list, sampleSizes and stsc build on find to
 * read one track's stbl tables. unclosed and differencesButTimes rework or compare raw file images
 * at fixed offsets.
 */
#include "mp4_layout.h"

#include <algorithm>
#include <cstdio>

namespace REELBOX {
namespace test {

std::vector<uint8_t> readAll(const std::string &path)
{
    std::vector<uint8_t> bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    // An unopenable file gives an empty vector, which Mp4File::valid reports as false.
    if (!f)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

std::vector<uint8_t> unclosed(const std::vector<uint8_t> &closed)
{
    // Inputs under 44 bytes come back unchanged, which keeps the 4-byte read at offset 36 inside
    // the buffer.
    if (closed.size() < 44)
        return closed;
    // The big-endian size at offset 36 belongs to the box starting there, and everything after
    // that box is dropped, clamped to the file length. With size 1000 at offset 36, 1036 bytes are
    // kept.
    const size_t moov = std::min<size_t>(36 + be32(&closed[36]), closed.size());
    std::vector<uint8_t> cut(closed.begin(), closed.begin() + long(moov));
    // Zeroes that box's size field, leaving its payload in place.
    std::fill(cut.begin() + 36, cut.begin() + 40, 0);
    return cut;
}

std::vector<size_t> differencesButTimes(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    std::vector<size_t> out;
    // Unequal sizes report every offset up to the longer length, so the result is never empty
    // then.
    if (a.size() != b.size()) {
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            out.push_back(i);
        return out;
    }
    // The two times follow version and flags.
    std::vector<bool> isTime(a.size(), false);
    for (const char *type : {"mvhd", "tkhd", "mdhd"}) {
        // Searches only a's bytes for the four type characters wherever they occur, sample data
        // included; ++at resumes one byte past each hit.
        for (auto at = a.begin(); (at = std::search(at, a.end(), type, type + 4)) != a.end(); ++at) {
            // at points at the type. Skipping 4 type bytes and 4 version/flags bytes reaches the
            // two 32-bit times, and the next 8 bytes are masked.
            const size_t from = size_t(at - a.begin()) + 8;
            for (size_t i = from; i < std::min(from + 8, a.size()); ++i)
                isTime[i] = true;
        }
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !isTime[i])
            out.push_back(i);
    }
    return out;
}

uint16_t be16(const uint8_t *p)
{
    // The shift promotes to int, and the cast brings the 16-bit result back.
    return uint16_t(p[0] << 8 | p[1]);
}

std::vector<Box> children(const uint8_t *data, size_t size)
{
    std::vector<Box> boxes;
    size_t at = 0;
    // A size below 8 or one running past the end stops the scan, so only the whole boxes in front
    // of it are returned.
    while (at + 8 <= size) {
        const uint32_t boxSize = be32(data + at);
        if (boxSize < 8 || at + boxSize > size)
            break;
        boxes.push_back({data + at, boxSize});
        at += boxSize;
    }
    return boxes;
}

Mp4File::Mp4File(const std::string &path) : m_bytes(readAll(path)) {}

Box Mp4File::find(const std::string &path) const
{
    const uint8_t *data = m_bytes.data();
    size_t size = m_bytes.size();
    Box current;
    size_t from = 0;
    // After the last part, slash equals path.size() and from passes it, which ends the loop. An
    // empty path looks for type "" and returns an empty Box.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(from, slash - from);
        int nth = 0;
        const size_t colon = part.find(':');
        if (colon != std::string::npos) {
            // "trak:1" sets nth to 1. nth-- counts down only on boxes of the wanted type, so the
            // second trak is picked.
            nth = std::stoi(part.substr(colon + 1));
            part = part.substr(0, colon);
        }
        Box match;
        for (const Box &b : children(data, size)) {
            if (b.type() == part && nth-- == 0) {
                match = b;
                break;
            }
        }
        if (!match.found())
            return Box{};
        current = match;
        // Full boxes among the containers we descend into: none but "dref"/"stsd" (not
        // descended by paths).
        data = current.payload();
        size = current.payloadSize();
        from = slash + 1;
    }
    return current;
}

Box Mp4File::entry(const Box &stsd, int index) const
{
    // The first 8 payload bytes of stsd are version/flags and the entry count, so the entries are
    // parsed as children after them.
    const std::vector<Box> entries = children(stsd.payload() + 8, stsd.payloadSize() - 8);
    return index < int(entries.size()) ? entries[size_t(index)] : Box{};
}

static std::string stbl(int track, const char *box)
{
    return "moov/trak:" + std::to_string(track) + "/mdia/minf/stbl/" + box;
}

std::vector<std::pair<uint32_t, uint32_t>> Mp4File::pairs(int track, const char *box) const
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const Box b = find(stbl(track, box));
    if (!b.found())
        return out;
    // The count follows 4 bytes of version/flags. The loop also stops at the payload end, so a
    // count larger than the data gives only the entries present.
    const uint32_t count = be32(b.payload() + 4);
    // Entry i is two 32-bit values at payload offset 8 + 8i; entry 1 spans bytes 16 to 23.
    for (uint32_t i = 0; i < count && 8 + 8 * (i + 1) <= b.payloadSize(); ++i)
        out.emplace_back(be32(b.payload() + 8 + 8 * i), be32(b.payload() + 12 + 8 * i));
    return out;
}

std::vector<uint32_t> Mp4File::list(int track, const char *box) const
{
    std::vector<uint32_t> out;
    const Box b = find(stbl(track, box));
    if (!b.found())
        return out;
    const uint32_t count = be32(b.payload() + 4);
    for (uint32_t i = 0; i < count && 8 + 4 * (i + 1) <= b.payloadSize(); ++i)
        out.push_back(be32(b.payload() + 8 + 4 * i));
    return out;
}

std::vector<uint32_t> Mp4File::sampleSizes(int track, uint32_t *fixedSize, uint32_t *count) const
{
    std::vector<uint32_t> out;
    // When stsz is absent, *fixedSize and *count are left untouched and the vector is empty.
    const Box b = find(stbl(track, "stsz"));
    if (!b.found())
        return out;
    *fixedSize = be32(b.payload() + 4);
    *count = be32(b.payload() + 8);
    // Reads 32-bit sizes up to the payload end regardless of *count, so an stsz holding only a
    // fixed size and no table yields an empty vector.
    for (size_t at = 12; at + 4 <= b.payloadSize(); at += 4)
        out.push_back(be32(b.payload() + at));
    return out;
}

std::vector<uint32_t> Mp4File::stsc(int track) const
{
    std::vector<uint32_t> out;
    const Box b = find(stbl(track, "stsc"));
    if (!b.found())
        return out;
    const uint32_t count = be32(b.payload() + 4);
    // Each stsc entry has three 32-bit fields, so 3 * count values come back flattened, triple by
    // triple.
    for (uint32_t i = 0; i < 3 * count && 8 + 4 * (i + 1) <= b.payloadSize(); ++i)
        out.push_back(be32(b.payload() + 8 + 4 * i));
    return out;
}

} // namespace test
} // namespace REELBOX
