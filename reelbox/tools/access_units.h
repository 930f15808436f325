// Splits an Annex-B elementary stream into access units (one coded frame each, with the
// parameter sets and SEI in front of it; the two fields of an interlaced H.264 frame make
// one unit).
#ifndef REELBOX_TOOLS_ACCESS_UNITS_H
#define REELBOX_TOOLS_ACCESS_UNITS_H

#include "codec/nal_units.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

struct ByteSpan {
    size_t begin; // first byte of the unit's first start code
    size_t end;
};

// NAL units of an Annex-B buffer, in order.
std::vector<NalSpan> splitNalUnits(const uint8_t *data, size_t size);

// Access units of an Annex-B stream, one per frame; bytes before the first start code are
// dropped.
std::vector<ByteSpan> splitAccessUnits(VideoCodec codec, const uint8_t *data, size_t size);

} // namespace REELBOX

#endif
