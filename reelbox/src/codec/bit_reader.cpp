/*
 * Strips emulation-prevention bytes from a NAL payload and then reads the result most significant
 * bit first. Exp-Golomb values are built from those single-bit reads. bits, flag, ue and se all go
 * through bits64, which sets the shared overrun flag once the position passes the end.
 */
#include "codec/bit_reader.h"

namespace REELBOX {

std::vector<uint8_t> unescapeRbsp(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        // A 03 after two or more zeros is dropped and the zero count restarts, so 00 00 03 03
        // keeps the second 03.
        if (zeros >= 2 && data[i] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}

uint32_t BitReader::bits(int count)
{
    return uint32_t(bits64(count));
}

uint64_t BitReader::bits64(int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (m_pos < m_size * 8)
            bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        else
            m_overrun = true;
        ++m_pos;
        v = (v << 1) | bit;
    }
    return v;
}

void BitReader::skip(size_t count)
{
    m_pos += count;
    if (m_pos > m_size * 8)
        m_overrun = true;
}

uint32_t BitReader::ue()
{
    int zeros = 0;
    while (!flag()) {
        if (m_overrun || ++zeros > 31) {
            m_overrun = true;
            return 0;
        }
    }
    // Example: bits 00101 give zeros = 2 and a suffix of 01, so the value is 3 + 1 = 4.
    return uint32_t((uint64_t(1) << zeros) - 1 + bits64(zeros));
}

int32_t BitReader::se()
{
    const uint32_t k = ue();
    return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
}

} // namespace REELBOX
