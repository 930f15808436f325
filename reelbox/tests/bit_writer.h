// Test helper: writes bitstream syntax (fixed-length and Exp-Golomb fields) and wraps the
// result into a NAL unit with emulation-prevention bytes.
#ifndef REELBOX_TESTS_BIT_WRITER_H
#define REELBOX_TESTS_BIT_WRITER_H

#include <cstdint>
#include <vector>

namespace REELBOX {
namespace test {

class BitWriter
{
public:
    void bits(int count, uint64_t value)
    {
        // Fields wider than 64 bits get leading zeros.
        for (int i = count - 1; i >= 0; --i)
            bit(i < 64 && ((value >> i) & 1));
    }
    void flag(bool value) { bit(value); }
    void ue(uint32_t value)
    {
        const uint64_t v = uint64_t(value) + 1;
        int length = 0;
        while ((v >> length) > 1)
            ++length;
        bits(length, 0);
        bits(length + 1, v);
    }
    void se(int32_t value) { ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * value)); }
    // Zero bits up to the next byte.
    void align()
    {
        while (m_used != 0)
            bit(false);
    }

    // rbsp_trailing_bits, then the NAL header in front and 03 wherever 00 00 0x (x <= 3)
    // would occur.
    std::vector<uint8_t> nalUnit(std::vector<uint8_t> header)
    {
        bit(1);
        while (m_used != 0)
            bit(0);
        std::vector<uint8_t> out = std::move(header);
        int zeros = 0;
        for (uint8_t b : m_bytes) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void bit(bool b)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= uint8_t(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }

    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

} // namespace test
} // namespace REELBOX

#endif
