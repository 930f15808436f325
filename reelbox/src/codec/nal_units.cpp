#include "codec/nal_units.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace REELBOX {

namespace {

// Two zero bytes in a row are rare inside NAL units (emulation prevention), so the search
// looks for them many bytes at a time. SSE2, 64 bytes a step: a bit per zero byte, and a pair
// is a bit whose upper neighbour is set too; blocks overlap by one byte, so that a pair across
// a border is seen.
constexpr uint64_t kPairBits = 0x7FFFFFFFFFFFFFFFull;

size_t findZeroPairScalar(const uint8_t *data, size_t size, size_t i)
{
    for (; i + 1 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0)
            return i;
    }
    return size;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define REELBOX_X86_SCAN 1

__attribute__((target("sse2"))) inline uint64_t zeros16(const uint8_t *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

__attribute__((target("sse2"))) size_t findZeroPairSse2(const uint8_t *data, size_t size,
                                                        size_t i)
{
    for (; i + 64 <= size; i += 63) {
        const uint8_t *p = data + i;
        const uint64_t z = zeros16(p) | zeros16(p + 16) << 16 | zeros16(p + 32) << 32 |
                           zeros16(p + 48) << 48;
        const uint64_t pairs = z & (z >> 1) & kPairBits;
        if (pairs)
            return i + size_t(__builtin_ctzll(pairs));
    }
    return findZeroPairScalar(data, size, i);
}

// Byte j is zero where p[j] and p[j + 1] both are, for j < 32 (reads p[0..32]).
__attribute__((target("avx2"))) inline __m256i pairsAsZeros(const uint8_t *p)
{
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
    return _mm256_or_si256(here, next);
}

__attribute__((target("avx2"))) inline __m256i zeroBytes(__m256i v)
{
    return _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
}

// Bit j set when p[j] and p[j + 1] are both zero, for j < 32.
__attribute__((target("avx2"))) inline uint32_t pairBits32(const uint8_t *p)
{
    return uint32_t(_mm256_movemask_epi8(zeroBytes(pairsAsZeros(p))));
}

// 128 bytes a round with one test for the whole round; only a round that holds a pair is
// searched again 32 bytes at a time. The last bytes are covered by a block that ends with
// the buffer, its bits before `i` masked off.
__attribute__((target("avx2"))) size_t findZeroPairAvx2(const uint8_t *data, size_t size,
                                                        size_t i)
{
    for (; i + 129 <= size; i += 128) {
        const uint8_t *p = data + i;
        // The byte minimum of the four blocks is zero where any of them has a pair.
        const __m256i low = _mm256_min_epu8(_mm256_min_epu8(pairsAsZeros(p), pairsAsZeros(p + 32)),
                                            _mm256_min_epu8(pairsAsZeros(p + 64), pairsAsZeros(p + 96)));
        const __m256i any = zeroBytes(low);
        if (!_mm256_testz_si256(any, any))
            break;
    }
    for (; i + 33 <= size; i += 32) {
        if (const uint32_t bits = pairBits32(data + i))
            return i + size_t(__builtin_ctz(bits));
    }
    if (size < 33 || i + 1 >= size)
        return findZeroPairScalar(data, size, i);
    const size_t base = size - 33;
    const uint64_t bits = uint64_t(pairBits32(data + base)) >> (i - base);
    return bits ? i + size_t(__builtin_ctzll(bits)) : size;
}
#endif

// The first i >= from with data[i] == data[i + 1] == 0, or size.
size_t findZeroPair(const uint8_t *data, size_t size, size_t from)
{
#if defined(REELBOX_X86_SCAN)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool sse2 = __builtin_cpu_supports("sse2");
    if (avx2)
        return findZeroPairAvx2(data, size, from);
    if (sse2)
        return findZeroPairSse2(data, size, from);
#endif
    return findZeroPairScalar(data, size, from);
}

} // namespace

bool findStartCode(const uint8_t *data, size_t size, size_t from, size_t *at, size_t *length)
{
    // A frame opens with a start code: found without a search.
    if (from + 4 <= size && data[from] == 0 && data[from + 1] == 0 &&
        (data[from + 2] == 1 || (data[from + 2] == 0 && data[from + 3] == 1))) {
        *at = from;
        *length = data[from + 2] == 1 ? 3 : 4;
        return true;
    }
    size_t i = from;
    while (true) {
        i = findZeroPair(data, size, i);
        if (i + 2 >= size)
            return false;
        if (data[i + 2] == 1) {
            const bool four = i > from && data[i - 1] == 0;
            *at = four ? i - 1 : i;
            *length = four ? 4 : 3;
            return true;
        }
        // 00 00 00: a start code may begin at the second zero; 00 00 xx: not before xx.
        i += data[i + 2] == 0 ? 1 : 3;
    }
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
