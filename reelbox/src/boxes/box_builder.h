// Builds MP4 boxes in memory: big-endian fields, nested boxes whose sizes are patched when
// they are complete.
#ifndef REELBOX_BOX_BUILDER_H
#define REELBOX_BOX_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class BoxBuilder
{
public:
    void reserve(size_t size) { m_bytes.reserve(size); }
    void u8(uint32_t v) { m_bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v);
    void u24(uint32_t v);
    void u32(uint32_t v);
    void u48(uint64_t v);
    // The first `count` values of a table, each as a 32-bit field (one resize for all).
    void u32s(const uint32_t *values, size_t count);
    void zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void bytes(const uint8_t *data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }
    void fourcc(const char *code) { bytes(reinterpret_cast<const uint8_t *>(code), 4); }

    // Opens a box (size patched by end()); returns its start for end().
    size_t begin(const char *type);
    // A full box: version (8 bits) and flags (24 bits) follow the header.
    size_t beginFull(const char *type, uint32_t version, uint32_t flags);
    void end(size_t start);

    const std::vector<uint8_t> &data() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace REELBOX

#endif
