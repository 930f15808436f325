// Reader-side constants of the frame-index file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reelbox {
namespace kix {

constexpr size_t kRecordSize = 40;
constexpr size_t kWindowRecords = 409;
constexpr size_t kWindowBytes = kRecordSize * kWindowRecords; // 16360
constexpr uint64_t kRecordStartCurrent = 1024;
constexpr uint64_t kRecordStartTag0 = 64;
constexpr uint64_t kRecordStart1010 = 128;
constexpr size_t kMaxParamSetBlock = 1024;
constexpr size_t kAudioBufferSize = 1024;
// Largest picture side the reader sizes a video buffer for.
constexpr int kMaxPictureSide = 16384;

constexpr uint8_t kVideoRecord = 'V';
constexpr uint8_t kAudioRecord = 'A';

} // namespace kix
} // namespace reelbox
