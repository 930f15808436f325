/*
 * Collects the H.264/H.265 parameter sets of a video track into one or two decoder configurations,
 * builds their avcC or hvcC records, and unpacks a stored record into start-code-prefixed
 * parameter sets. add routes each unit by NAL type: VPS and SPS always go to the first
 * configuration, which the second shares, and PPS go through addPps, which opens the second
 * configuration and moves the current description index. record reads whatever add has stored so
 * far. The unpacking half is independent: it reads through ByteReader and keeps the units that
 * were complete when the record ran out.
 */
#include "boxes/decoder_config.h"

#include "boxes/box_builder.h"
#include "boxes/byte_reader.h"
#include "boxes/hevc_config.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace REELBOX {

namespace {

// The records count SPS in 5 bits and PPS in 8 bits (H.264), lengths in 16 bits.
constexpr size_t kMaxUnitSize = 0xFFFF;
constexpr size_t kMaxAvcSps = 31;
constexpr size_t kMaxAvcPps = 255;

// A match needs equal bytes, so a unit of equal length but different content is not a match.
bool contains(const NalList &list, const uint8_t *data, size_t size)
{
    return std::any_of(list.begin(), list.end(), [&](const NalUnit &u) {
        return u.size() == size && std::memcmp(u.data(), data, size) == 0;
    });
}

// True both for a unit already present (nothing stored) and for a new one appended. False only
// when the list already holds maxCount units or allocation fails, so a duplicate never counts
// against the limit.
bool append(NalList &list, const uint8_t *data, size_t size, size_t maxCount)
{
    if (contains(list, data, size))
        return true;
    if (list.size() >= maxCount)
        return false;
    try {
        if (list.capacity() == 0)
            list.reserve(5);
        list.emplace_back(data, data + size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Each unit is written behind a 16-bit length; add rejects units over 0xFFFF bytes, so the cast
// keeps the whole size.
void writeUnits(BoxBuilder &b, const NalList &list)
{
    for (const NalUnit &u : list) {
        b.u16(uint32_t(u.size()));
        b.bytes(u.data(), u.size());
    }
}

} // namespace

bool VideoDescriptions::add(const uint8_t *data, size_t size)
{
    // The size limit matches the 16-bit length each unit gets in the record; the empty check comes
    // first because data[0] is read next.
    if (!data || size == 0 || size > kMaxUnitSize)
        return false;
    const int type = nal::type(m_codec, data[0]);
    // H.265 VPS and SPS have no count limit here; HevcConfig::record returns an empty record when
    // the counts leave its ranges.
    if (m_codec == VideoCodec::H265 && type == nal::kH265Vps)
        return append(m_configs[0].vps, data, size, SIZE_MAX);
    if ((m_codec == VideoCodec::H264 && type == nal::kH264Sps) ||
        (m_codec == VideoCodec::H265 && type == nal::kH265Sps)) {
        DecoderConfig &first = m_configs[0];
        const bool firstSps = first.sps.empty();
        if (!append(first.sps, data, size, m_codec == VideoCodec::H264 ? kMaxAvcSps : SIZE_MAX))
            return false;
        // Only the first H.264 SPS sets profile_idc, the compatibility byte and level_idc, read
        // from the bytes after the NAL header. A later SPS, or one shorter than 4 bytes, leaves
        // the values already held.
        if (m_codec == VideoCodec::H264 && firstSps && size >= 4) {
            first.profile = data[1];
            first.profileCompatibility = data[2];
            first.level = data[3];
        }
        return true;
    }
    if ((m_codec == VideoCodec::H264 && type == nal::kH264Pps) ||
        (m_codec == VideoCodec::H265 && type == nal::kH265Pps))
        return addPps(data, size);
    // Any other NAL type returns false without storing anything.
    return false;
}

bool VideoDescriptions::holds(const uint8_t *data, size_t size) const
{
    // Every list of both configurations is checked; the second one's lists stay empty until addPps
    // opens it.
    for (const DecoderConfig &c : m_configs) {
        for (const NalList *list : {&c.vps, &c.sps, &c.pps}) {
            if (contains(*list, data, size))
                return true;
        }
    }
    return false;
}

bool VideoDescriptions::differs(const uint8_t *data, size_t size) const
{
    // A unit already stored never differs; size 0 is rejected before data[0] is read.
    if (size == 0 || holds(data, size))
        return false;
    const int type = nal::type(m_codec, data[0]);
    const bool vps = m_codec == VideoCodec::H265 && type == nal::kH265Vps;
    // For H.264 vps is always false, so only SPS and PPS can differ there.
    const bool sps = type == (m_codec == VideoCodec::H264 ? nal::kH264Sps : nal::kH265Sps);
    const bool pps = type == (m_codec == VideoCodec::H264 ? nal::kH264Pps : nal::kH265Pps);
    for (const DecoderConfig &c : m_configs) {
        // Example: with one SPS stored, a new SPS with other content returns true; a PPS arriving
        // while no PPS is stored returns false, since no stored unit of that type exists.
        if ((vps && !c.vps.empty()) || (sps && !c.sps.empty()) || (pps && !c.pps.empty()))
            return true;
    }
    return false;
}

bool VideoDescriptions::addPps(const uint8_t *data, size_t size)
{
    const size_t maxPps = m_codec == VideoCodec::H264 ? kMaxAvcPps : SIZE_MAX;
    DecoderConfig &first = m_configs[0];
    // The first two PPS always go to the first description, whatever their lengths.
    if (first.pps.size() < 2)
        return append(first.pps, data, size, maxPps);

    // Two PPS already: a PPS of the first one's length selects description 1; others go
    // to a second description until it holds two as well.
    if (size == first.pps.front().size()) {
        // The unit itself is not stored; a matching length only switches later samples back to
        // description 1.
        m_currentIndex = 1;
        return true;
    }
    DecoderConfig &second = m_configs[1];
    // The first PPS of another length opens the second description. It copies the H.264 profile
    // bytes of the first, whose SPS it shares.
    if (m_count == 1) {
        second.profile = first.profile;
        second.profileCompatibility = first.profileCompatibility;
        second.level = first.level;
        m_count = 2;
        return append(second.pps, data, size, maxPps);
    }
    // Once the second description holds two PPS, further PPS of other lengths are not stored and
    // only select description 2. Example: the first holds 8- and 9-byte PPS, the second two
    // 12-byte ones, so a new 12-byte PPS selects 2 and is dropped.
    if (second.pps.size() >= 2) {
        m_currentIndex = 2;
        return true;
    }
    return append(second.pps, data, size, maxPps);
}

std::vector<uint8_t> VideoDescriptions::record(int description) const
{
    // description must be 1 or 2, the two entries of m_configs.
    const DecoderConfig &own = m_configs[description - 1];
    const DecoderConfig &shared = m_configs[0];
    if (m_codec == VideoCodec::H265) {
        HevcConfig hevc;
        // The hvcC takes the first description's VPS and SPS and this description's PPS, so
        // description 2 repeats the shared sets.
        for (const NalList *list : {&shared.vps, &shared.sps, &own.pps}) {
            for (const NalUnit &u : *list)
                hevc.addNalUnit(u.data(), u.size());
        }
        return hevc.record();
    }
    BoxBuilder b;
    b.u8(1);
    b.u8(own.profile);
    b.u8(own.profileCompatibility);
    b.u8(own.level);
    b.u8(0xFF); // 4-byte lengths
    // Three reserved one bits sit above the 5-bit SPS count; kMaxAvcSps of 31 keeps the count
    // within those bits. Example: 2 SPS give 0xE2.
    b.u8(0xE0 | uint32_t(shared.sps.size()));
    writeUnits(b, shared.sps);
    // The count fits one byte because kMaxAvcPps is 255.
    b.u8(uint32_t(own.pps.size()));
    writeUnits(b, own.pps);
    return b.data();
}

// Reading a record back (the unpacker).
namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

void appendNal(std::vector<uint8_t> *out, const uint8_t *nal, size_t size)
{
    out->insert(out->end(), kStartCode, kStartCode + 4);
    out->insert(out->end(), nal, nal + size);
}

// One 16-bit length and the bytes it announces.
bool nextNal(ByteReader &r, const uint8_t **nal, size_t *size)
{
    uint16_t length = 0;
    // On a failed read *size is left untouched and false is returned.
    if (!r.u16(&length) || !r.bytes(length, nal))
        return false;
    *size = length;
    return true;
}

std::vector<uint8_t> fromAvcConfig(ByteReader r)
{
    std::vector<uint8_t> out;
    uint8_t spsCount = 0;
    // Skips configurationVersion, profile, compatibility, level and the length-size byte; the SPS
    // count is the low 5 bits of the sixth byte.
    if (!r.skip(5) || !r.u8(&spsCount))
        return out;
    spsCount &= 0x1F;
    const uint8_t *lastSps = nullptr;
    size_t lastSpsSize = 0;
    // Every SPS is read to keep in step with the record, but only the last one's pointer survives.
    // A record cut inside the SPS list yields an empty result.
    for (unsigned i = 0; i < spsCount; ++i) {
        if (!nextNal(r, &lastSps, &lastSpsSize))
            return out;
    }
    if (lastSps)
        appendNal(&out, lastSps, lastSpsSize);
    uint8_t ppsCount = 0;
    // A record that ends before the PPS count still returns the last SPS.
    if (!r.u8(&ppsCount))
        return out;
    for (unsigned i = 0; i < ppsCount; ++i) {
        const uint8_t *pps = nullptr;
        size_t size = 0;
        if (!nextNal(r, &pps, &size))
            return out;
        appendNal(&out, pps, size);
    }
    return out;
}

std::vector<uint8_t> fromHevcConfig(ByteReader r)
{
    std::vector<uint8_t> out;
    uint8_t arrays = 0;
    // The 22 bytes before numOfArrays are the fixed hvcC fields, skipped unread.
    if (!r.skip(22) || !r.u8(&arrays))
        return out;
    for (unsigned a = 0; a < arrays; ++a) {
        uint16_t count = 0;
        // The byte skipped holds array_completeness and the NAL type; all arrays are flattened in
        // record order.
        if (!r.skip(1) || !r.u16(&count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t *nal = nullptr;
            size_t size = 0;
            if (!nextNal(r, &nal, &size))
                return out;
            appendNal(&out, nal, size);
        }
    }
    return out;
}

} // namespace

int nalLengthSize(VideoCodec codec, const uint8_t *config, size_t size)
{
    // avcC: byte 4; hvcC: byte 21; both keep lengthSizeMinusOne in the low two bits.
    const size_t at = codec == VideoCodec::H265 ? 21 : 4;
    // Example: an avcC byte 4 of 0xFF gives (0xFF & 3) + 1 = 4; a record too short to reach the
    // byte also gives 4.
    return size > at ? (config[at] & 3) + 1 : 4;
}

std::vector<uint8_t> annexBParameterSets(VideoCodec codec, const uint8_t *config, size_t size)
{
    ByteReader r(config, size);
    // Any codec other than H.265 is read as avcC.
    return codec == VideoCodec::H265 ? fromHevcConfig(r) : fromAvcConfig(r);
}

} // namespace REELBOX
