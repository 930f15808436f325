// Turns a decoder configuration record ("avcC" / "hvcC" payload) into the Annex-B parameter
// sets that go in front of a key frame. NAL units that the record cuts short are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/nal_units.h"

namespace REELBOX {

// H.264: only the last SPS when several are given, then every PPS.
// H.265: every NAL unit of every array, in order.
std::vector<uint8_t> annexBParameterSets(VideoCodec codec, const uint8_t *config, size_t size);

// Bytes of the length before each NAL unit in the samples (lengthSizeMinusOne + 1): 1, 2, 3
// or 4; 4 when the record is too short to say.
int nalLengthSize(VideoCodec codec, const uint8_t *config, size_t size);

} // namespace REELBOX
