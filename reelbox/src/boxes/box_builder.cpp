/*
 * Appends big-endian fields to a growing byte vector, building wider fields out of narrower ones.
 * A box starts with a zero size placeholder followed by its type. end() then overwrites that size
 * with the byte count from the box's start to the current end. Nested boxes therefore nest their
 * begin/end pairs, and each child ends before its parent.
 */
#include "boxes/box_builder.h"

#include "boxes/byte_order.h"

namespace REELBOX {

void BoxBuilder::u16(uint32_t v)
{
    // u8 keeps only the low byte, so each shift picks one byte, most significant first.
    u8(v >> 8);
    u8(v);
}

void BoxBuilder::u24(uint32_t v)
{
    u8(v >> 16);
    u16(v);
}

void BoxBuilder::u32(uint32_t v)
{
    const size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    storeBe32(m_bytes.data() + at, v);
}

void BoxBuilder::u32s(const uint32_t *values, size_t count)
{
    const size_t at = m_bytes.size();
    m_bytes.resize(at + 4 * count);
    uint8_t *out = m_bytes.data() + at;
    for (size_t i = 0; i < count; ++i, out += 4)
        storeBe32(out, values[i]);
}

void BoxBuilder::u48(uint64_t v)
{
    // The upper 16 bits come first, then the low 32. For example, 0x000100000002 is written as 00
    // 01 00 00 00 02.
    u16(uint32_t(v >> 32));
    u32(uint32_t(v));
}

size_t BoxBuilder::begin(const char *type)
{
    const size_t start = m_bytes.size();
    u32(0);
    fourcc(type);
    return start;
}

size_t BoxBuilder::beginFull(const char *type, uint32_t version, uint32_t flags)
{
    const size_t start = begin(type);
    u8(version);
    u24(flags);
    return start;
}

void BoxBuilder::end(size_t start)
{
    // The size includes the header. For example, a full box with no payload measures 12 bytes.
    storeBe32(m_bytes.data() + start, uint32_t(m_bytes.size() - start));
}

} // namespace REELBOX
