// Decoder configuration records ("avcC", "hvcC"): the parameter sets of one sample
// description and the records built from them (the hvcC summary in hevc_config.h), the rule
// that spreads picture parameter sets over up to two descriptions, and reading a record
// back into the Annex-B parameter sets that go in front of a key frame.
#ifndef REELBOX_DECODER_CONFIG_H
#define REELBOX_DECODER_CONFIG_H

#include "codec/nal_units.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

using NalUnit = std::vector<uint8_t>;
using NalList = std::vector<NalUnit>;

struct DecoderConfig {
    NalList vps; // H.265 only
    NalList sps;
    NalList pps;
    // H.264 profile, compatibility and level: bytes 1-3 of the first SPS.
    uint8_t profile = 66;
    uint8_t profileCompatibility = 0xC0;
    uint8_t level = 13;
};

// The video sample descriptions of a track: one, or two when picture parameter sets of
// different lengths arrive. The second shares the VPS/SPS lists of the first.
class VideoDescriptions
{
public:
    explicit VideoDescriptions(VideoCodec codec) : m_codec(codec) {}

    // Adds a VPS, SPS or PPS (NAL header first, no start code); other units are ignored.
    // Units equal to a stored one are not stored again. False if it could not be stored
    // (too long for the record, or out of memory).
    bool add(const uint8_t *data, size_t size);
    // Whether a unit equal to this one is stored in any description.
    bool holds(const uint8_t *data, size_t size) const;
    // Whether the descriptions hold units of this one's type (VPS, SPS or PPS), none equal
    // to it: the stream's parameter sets have left those of the sample description.
    bool differs(const uint8_t *data, size_t size) const;

    int count() const { return m_count; }
    // The description later samples refer to (1 or 2).
    uint32_t currentIndex() const { return m_currentIndex; }
    // The "avcC" or "hvcC" payload of description 1 or 2.
    std::vector<uint8_t> record(int description) const;

private:
    bool addPps(const uint8_t *data, size_t size);

    VideoCodec m_codec;
    DecoderConfig m_configs[2];
    int m_count = 1;
    uint32_t m_currentIndex = 1;
};

// Reading a record: NAL units that the record cuts short are dropped.
// H.264: only the last SPS when several are given, then every PPS.
// H.265: every NAL unit of every array, in order.
std::vector<uint8_t> annexBParameterSets(VideoCodec codec, const uint8_t *config, size_t size);

// Bytes of the length before each NAL unit in the samples (lengthSizeMinusOne + 1): 1, 2, 3
// or 4; 4 when the record is too short to say.
int nalLengthSize(VideoCodec codec, const uint8_t *config, size_t size);

} // namespace REELBOX

#endif
