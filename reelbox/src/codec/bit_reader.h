// Reads the RBSP of a NAL unit bit by bit (Exp-Golomb included). Reading past the end
// yields zero bits and marks the reader as overrun instead of touching foreign memory.
#ifndef REELBOX_BIT_READER_H
#define REELBOX_BIT_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

// Removes emulation-prevention bytes: 00 00 03 becomes 00 00.
std::vector<uint8_t> unescapeRbsp(const uint8_t *data, size_t size);

class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    uint32_t bits(int count); // count <= 32
    uint64_t bits64(int count); // count <= 64
    bool flag() { return bits(1) != 0; }
    void skip(size_t count);
    // ue(v); values that need more than 31 leading zeros count as overrun.
    uint32_t ue();
    int32_t se();

    bool overrun() const { return m_overrun; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_overrun = false;
};

} // namespace REELBOX

#endif
