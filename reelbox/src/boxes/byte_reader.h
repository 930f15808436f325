// Bounds-checked big-endian reader over a byte range. Every read reports whether the bytes
// were there, so values taken from a file are never used past the range that holds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boxes/byte_order.h"

namespace REELBOX {

class ByteReader
{
public:
    ByteReader() = default;
    ByteReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_pos; }
    const uint8_t *current() const { return m_data + m_pos; }

    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        m_pos += n;
        return true;
    }

    bool u8(uint8_t *v) { return fixed(v, 1); }
    bool u16(uint16_t *v) { return fixed(v, 2); }
    bool u32(uint32_t *v) { return fixed(v, 4); }
    bool u64(uint64_t *v) { return fixed(v, 8); }

    // Points `*out` at the next n bytes and steps over them.
    bool bytes(size_t n, const uint8_t **out)
    {
        if (n > remaining())
            return false;
        *out = m_data + m_pos;
        m_pos += n;
        return true;
    }

private:
    template<typename T>
    bool fixed(T *v, size_t n)
    {
        if (n > remaining())
            return false;
        uint64_t x = 0;
        for (size_t i = 0; i < n; ++i)
            x = (x << 8) | m_data[m_pos + i];
        m_pos += n;
        *v = static_cast<T>(x);
        return true;
    }

    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16)
        | (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

} // namespace REELBOX
