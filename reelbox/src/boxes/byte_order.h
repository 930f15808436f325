// Big-endian helpers for box fields.
#ifndef REELBOX_BYTE_ORDER_H
#define REELBOX_BYTE_ORDER_H

#include <cstdint>

namespace REELBOX {

inline void storeBe32(uint8_t *p, uint32_t v)
{
    // Most significant byte first: 0x12345678 is stored as 12 34 56 78.
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t loadBe32(const uint8_t *p)
{
    // The inverse of storeBe32: bytes 12 34 56 78 give 0x12345678.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace REELBOX

#endif
