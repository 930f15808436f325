/*
 * Splits an Annex B byte buffer into NAL units. findStartCode finds the next 3- or 4-byte start
 * code. NalReader keeps the upcoming code, and each next() reports one unit's start-code offset,
 * payload begin and end.
 */
#include "nal_units.h"

#include <cstring>

namespace REELBOX {

bool findStartCode(const uint8_t *data, size_t size, size_t from, size_t *at, size_t *length)
{
    // Look for the 01 and check the two zeros before it: memchr keeps long slices cheap.
    size_t pos = from + 2;
    while (pos < size) {
        const void *hit = std::memchr(data + pos, 0x01, size - pos);
        if (!hit)
            return false;
        pos = size_t(static_cast<const uint8_t *>(hit) - data);
        if (data[pos - 1] == 0 && data[pos - 2] == 0) {
            // A zero before 00 00 01 counts as a fourth code byte only at or after `from`.
            const bool four = pos >= from + 3 && data[pos - 3] == 0;
            *at = four ? pos - 3 : pos - 2;
            *length = four ? 4 : 3;
            return true;
        }
        ++pos;
    }
    return false;
}

NalReader::NalReader(const uint8_t *data, size_t size)
    : m_data(data), m_size(size), m_more(findStartCode(data, size, 0, &m_code, &m_codeLength))
{
}

bool NalReader::next(NalSpan *nal)
{
    while (m_more) {
        const size_t code = m_code;
        const size_t begin = m_code + m_codeLength;
        m_more = findStartCode(m_data, m_size, begin, &m_code, &m_codeLength);
        size_t end = m_more ? m_code : m_size;
        // Trailing zeros are dropped, and a unit left empty is skipped.
        while (end > begin && m_data[end - 1] == 0)
            --end;
        if (end > begin) {
            *nal = {code, begin, end};
            return true;
        }
    }
    return false;
}

} // namespace REELBOX
