// Presentation order of the access units of an elementary stream, from the picture order
// counts in their first slice headers (H.264 picture order count types 0 and 2; type 1
// streams are taken in decode order, as are units whose slice header cannot be read).
#ifndef REELBOX_TOOLS_PICTURE_ORDER_H
#define REELBOX_TOOLS_PICTURE_ORDER_H

#include "access_units.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

// For each unit its position in presentation order, 0-based over the whole stream: a
// permutation of 0 .. units.size() - 1. Pictures are ordered by picture order count within
// each coded video sequence (from one IDR, or H.265 random-access point that resets the
// count, to the next).
std::vector<size_t> presentationOrder(VideoCodec codec, const uint8_t *data,
                                      const std::vector<ByteSpan> &units);

} // namespace REELBOX

#endif
