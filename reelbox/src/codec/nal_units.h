// Annex-B start codes and NAL unit types of H.264 and H.265.
#ifndef REELBOX_NAL_UNITS_H
#define REELBOX_NAL_UNITS_H

#include <cstddef>
#include <cstdint>

namespace REELBOX {

enum class VideoCodec { H264, H265 };

// Finds the next start code (00 00 01, or 00 00 00 01) that begins at or after `from`.
// On success *at is where its first zero byte lies and *length is 3 or 4.
bool findStartCode(const uint8_t *data, size_t size, size_t from, size_t *at, size_t *length);

// One NAL unit of an Annex-B buffer: [begin, end) runs from its header to its last byte;
// zero bytes in front of the next start code belong to the byte stream (a NAL unit never
// ends in 00) and are left out. codeStart is the first byte of its start code.
struct NalSpan {
    size_t codeStart;
    size_t begin;
    size_t end;
};

// The NAL units of an Annex-B buffer in order; bytes before the first start code and empty
// units are skipped. Allocates nothing.
class NalReader
{
public:
    NalReader(const uint8_t *data, size_t size);
    bool next(NalSpan *nal);

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_code = 0;
    size_t m_codeLength = 0;
    bool m_more;
};

namespace nal {

constexpr int kH264Sps = 7;
constexpr int kH264Pps = 8;
constexpr int kH265Vps = 32;
constexpr int kH265Sps = 33;
constexpr int kH265Pps = 34;

// Type from the first header byte.
inline int type(VideoCodec codec, uint8_t header)
{
    return codec == VideoCodec::H264 ? header & 0x1F : (header >> 1) & 0x3F;
}

// IDR (H.264 5) or IRAP without leading pictures to skip (H.265 IDR_W_RADL, IDR_N_LP, CRA).
inline bool isKey(VideoCodec codec, int t)
{
    return codec == VideoCodec::H264 ? t == 5 : (t >= 19 && t <= 21);
}

// Units that go into the decoder configuration: SPS/PPS, and for H.265 also the VPS.
inline bool isParameterSet(VideoCodec codec, int t)
{
    return codec == VideoCodec::H264 ? (t == kH264Sps || t == kH264Pps)
                                     : (t >= kH265Vps && t <= kH265Pps);
}

// Coded slice data.
inline bool isVcl(VideoCodec codec, int t)
{
    return codec == VideoCodec::H264 ? (t >= 1 && t <= 5) : (t >= 0 && t <= 31);
}

// A frame that opens with parameter sets: SPS first (H.264) or VPS first (H.265).
inline bool opensParameterSets(VideoCodec codec, uint8_t header)
{
    return codec == VideoCodec::H264 ? (header & 0x1F) == kH264Sps : (header & 0x7E) == 0x40;
}

} // namespace nal
} // namespace REELBOX

#endif
