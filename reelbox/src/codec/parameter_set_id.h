// The id by which a parameter set is referred to: a later unit of the same type and id
// replaces it in the decoder.
#ifndef REELBOX_CODEC_PARAMETER_SET_ID_H
#define REELBOX_CODEC_PARAMETER_SET_ID_H

#include "codec/nal_units.h"

#include <cstddef>
#include <cstdint>

namespace REELBOX {

// `nal` is an SPS or PPS (H.265 also a VPS) with its header, without start code. False when
// the unit is of another type or too short to hold its id.
bool parameterSetId(VideoCodec codec, const uint8_t *nal, size_t size, uint32_t *id);

} // namespace REELBOX

#endif
