/*
 * Reads child-box headers one after another inside a file range, moving only forward: each next()
 * starts where the previous box ended. Each box is clamped to the range. Leaf payloads are loaded
 * into one reused buffer, and small helpers parse full-box headers and entry counts from it with
 * bounds checks.
 */
#include "boxes/box_walker.h"

#include <algorithm>

namespace REELBOX {

bool BoxWalker::next(FileBox *box)
{
    if (m_pos >= m_end)
        return false;
    uint8_t head[16];
    const uint64_t available = m_end - m_pos;
    // Fewer than 8 bytes left in the range marks the walk as failed rather than cleanly ended.
    m_failed = available < 8 || !m_file.readFullyAt(m_pos, head, 8);
    if (m_failed)
        return false;
    uint64_t size = loadBe32(head);
    uint64_t headerSize = 8;
    if (size == 1) {
        m_failed = available < 16 || !m_file.readFullyAt(m_pos + 8, head + 8, 8);
        if (m_failed)
            return false;
        size = (uint64_t(loadBe32(head + 8)) << 32) | loadBe32(head + 12);
        headerSize = 16;
    } else if (size == 0) {
        size = available;
    }
    // For example, a 300-byte box in a 100-byte range is marked cut and ends at 100. Sizes 2-7 are
    // raised to the header size, so every step advances.
    box->cut = size > available;
    size = std::min(std::max(size, headerSize), available);
    box->type = loadBe32(head + 4);
    box->start = m_pos;
    box->payload = m_pos + headerSize;
    box->end = m_pos + size;
    m_pos = box->end;
    return true;
}

bool LeafLoader::load(const FileBox &box, size_t limit, ByteReader *reader)
{
    const uint64_t size = std::min<uint64_t>(box.end - box.payload, limit);
    // A 64-bit payload size can exceed size_t on 32-bit systems.
    if (size > m_buffer.max_size())
        return false;
    m_buffer.resize(static_cast<size_t>(size));
    if (!m_file.readFullyAt(box.payload, m_buffer.data(), m_buffer.size()))
        return false;
    *reader = ByteReader(m_buffer.data(), m_buffer.size());
    return true;
}

bool fullBoxHeader(ByteReader &r, uint8_t *version, uint32_t *flags)
{
    uint32_t word = 0;
    if (!r.u32(&word))
        return false;
    *version = uint8_t(word >> 24);
    *flags = word & 0xFFFFFF;
    return true;
}

bool skipFullBoxHeader(ByteReader &r)
{
    return r.skip(4);
}

bool entryCount(ByteReader &r, size_t entrySize, uint32_t *count)
{
    if (!r.u32(count))
        return false;
    // Dividing the remaining bytes avoids overflow in count times entrySize. For example, 20 bytes
    // left with 8-byte entries allow at most 2 entries.
    return *count <= r.remaining() / entrySize;
}

} // namespace REELBOX
