#pragma once

#include <cstddef>
#include <cstdint>

namespace WALLGRID {

// Text assembled in a caller's buffer without allocating or locking, so that a signal
// handler may use it. Once something does not fit, the text stays cut and ok() is false.
class SafeText
{
public:
    SafeText(char* buffer, size_t size)
        : m_buffer(buffer)
        , m_size(size)
    {
        if (m_size > 0)
            m_buffer[0] = '\0';
        else
            m_ok = false;
    }

    SafeText& append(const char* text)
    {
        while (*text)
            put(*text++);
        return *this;
    }

    // Decimal, left-padded with zeros to at least `width` digits.
    SafeText& appendDecimal(long value, int width = 1)
    {
        unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                            : static_cast<unsigned long>(value);
        if (value < 0)
            put('-');
        return appendDigits(magnitude, 10, width);
    }

    SafeText& appendHex(uintptr_t value)
    {
        append("0x");
        return appendDigits(value, 16, static_cast<int>(2 * sizeof(value)));
    }

    const char* data() const { return m_buffer; }
    size_t length() const { return m_length; }
    bool ok() const { return m_ok; }

private:
    void put(char c)
    {
        if (m_length + 1 >= m_size) {
            m_ok = false;
            return;
        }
        m_buffer[m_length++] = c;
        m_buffer[m_length] = '\0';
    }

    SafeText& appendDigits(uintmax_t value, unsigned base, int width)
    {
        char digits[2 * sizeof(uintmax_t) * 4];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        for (int i = count; i < width; ++i)
            put('0');
        while (count > 0)
            put(digits[--count]);
        return *this;
    }

    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
    bool m_ok = true;
};

} // namespace WALLGRID
