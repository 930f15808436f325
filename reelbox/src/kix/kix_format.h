// Layout of the frame-index (kix) file, shared by the index writer and the index reader.
//
// Current layout (tag 01 02 03 06):
//   0   4  tag
//   4   4  stream flags, big-endian: bit 0 video, bit 16 audio (bytes 01, audio, 00, video)
//   8   4  audio codec code ("samr", "alaw", "ulaw"), zero without audio
//   12  4  video codec code ("avc1", "hev1"), zero without video
//   16  4  frame rate x 10 (big-endian)        -- video only
//   20  4  width (big-endian)                  -- video only
//   24  4  height (big-endian)                 -- video only
//   28  4  ParamSetBlock length N (big-endian) -- video only, 0 until known
//   32  N  ParamSetBlock: parameter-set NAL units, each behind 00 00 00 01
//   1024   records of 40 bytes, in blocks of 25 records of one stream
// Two older layouts (tag byte 2 == 0) put their records at 64 and 128; only readers
// meet them.
#ifndef REELBOX_KIX_FORMAT_H
#define REELBOX_KIX_FORMAT_H

#include "boxes/byte_order.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace REELBOX {
namespace kix {

constexpr uint8_t kTag[4] = {0x01, 0x02, 0x03, 0x06};

constexpr long kFlagsOffset = 4;
constexpr long kAudioCodecOffset = 8;
constexpr long kVideoCodecOffset = 12;
constexpr long kFrameRateOffset = 16;
constexpr long kWidthOffset = 20;
constexpr long kHeightOffset = 24;
constexpr long kParamSetLengthOffset = 28;
constexpr long kParamSetOffset = 32;
constexpr long kRecordStart = 1024;

// The ParamSetBlock must end before the first record.
constexpr size_t kMaxParamSetBlock = kRecordStart - kParamSetOffset; // 992

// Older layouts.
constexpr long kRecordStartTag0 = 64;
constexpr long kRecordStartTag1010 = 128;

constexpr size_t kRecordSize = 40;
constexpr int kRecordsPerBlock = 25;
constexpr size_t kBlockSize = kRecordSize * kRecordsPerBlock; // 1000

// Read window of the index reader.
constexpr int kWindowRecords = 409;
constexpr size_t kWindowSize = kRecordSize * kWindowRecords; // 16360

constexpr uint8_t kStreamVideo = 'V';
constexpr uint8_t kStreamAudio = 'A';

// Bits of a video record's byte 2 (earlier writers leave it 0, readers may ignore it).
// The sample carries the parameter sets in force, which differ from the header's block.
constexpr uint8_t kRecordParameterSets = 0x01;

// One frame record. On disk (little-endian):
//   0 stream ('V'/'A'), 1 key flag, 2 flags (kRecord*), 3..7 reserved, 8 number (int32),
//   12 zero (int32), 16 size (int64), 24 timestamp (int64), 32 offset in the media file
//   (int64).
struct Record {
    uint8_t stream = 0;
    uint8_t key = 0;
    uint8_t flags = 0;
    int32_t number = 0;
    int64_t size = 0;
    int64_t timestamp = 0;
    int64_t offset = 0;
};

inline void putLe(uint8_t *p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint64_t getLe(const uint8_t *p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Header fields are big-endian.
inline void putBe32(uint8_t *p, uint32_t v) { storeBe32(p, v); }

inline void encodeRecord(const Record &r, uint8_t out[kRecordSize])
{
    std::memset(out, 0, kRecordSize);
    out[0] = r.stream;
    out[1] = r.key;
    out[2] = r.flags;
    putLe(out + 8, uint32_t(r.number), 4);
    putLe(out + 16, uint64_t(r.size), 8);
    putLe(out + 24, uint64_t(r.timestamp), 8);
    putLe(out + 32, uint64_t(r.offset), 8);
}

inline Record decodeRecord(const uint8_t in[kRecordSize])
{
    Record r;
    r.stream = in[0];
    r.key = in[1];
    r.flags = in[2];
    r.number = int32_t(uint32_t(getLe(in + 8, 4)));
    r.size = int64_t(getLe(in + 16, 8));
    r.timestamp = int64_t(getLe(in + 24, 8));
    r.offset = int64_t(getLe(in + 32, 8));
    return r;
}

} // namespace kix
} // namespace REELBOX

#endif
