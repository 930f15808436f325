// The clocks of the files the packager writes; the unpacker falls back on the media ones
// for tracks that state none.
#ifndef REELBOX_MP4_TIMESCALES_H
#define REELBOX_MP4_TIMESCALES_H

#include <cstdint>

namespace REELBOX {

constexpr uint32_t kMovieTimescale = 90000;
constexpr uint32_t kVideoTimescale = 90000;
constexpr uint32_t kAudioTimescale = 8000;

} // namespace REELBOX

#endif
