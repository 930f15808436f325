// The parameter sets in force in a video stream: the latest unit of each type and id. When a
// stream's parameter sets change (a camera switching resolution, bitrate or profile), the
// sample description no longer describes its pictures; the packager then writes these sets
// into the samples that need them.
#ifndef REELBOX_MP4_STREAM_PARAMETER_SETS_H
#define REELBOX_MP4_STREAM_PARAMETER_SETS_H

#include "boxes/decoder_config.h"
#include "codec/nal_units.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class StreamParameterSets
{
public:
    struct Unit {
        int rank; // VPS, SPS, PPS: the order in front of a picture
        uint32_t id;
        NalUnit bytes;
    };

    explicit StreamParameterSets(VideoCodec codec) : m_codec(codec) {}

    // Takes a VPS, SPS or PPS (NAL header first, no start code) as the one in force for its
    // type and id; other units are ignored. True when it is new or replaces different bytes.
    bool update(const uint8_t *nal, size_t size);
    // The units in force: VPS, then SPS, then PPS, each by id.
    const std::vector<Unit> &units() const { return m_units; }

private:
    VideoCodec m_codec;
    std::vector<Unit> m_units;
};

} // namespace REELBOX

#endif
