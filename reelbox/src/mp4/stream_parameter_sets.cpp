#include "mp4/stream_parameter_sets.h"

#include "codec/parameter_set_id.h"

#include <algorithm>
#include <cstring>

namespace REELBOX {

namespace {

// A unit whose id cannot be read is kept as the one of its type without id.
constexpr uint32_t kUnreadableId = UINT32_MAX;

int rankOf(VideoCodec codec, int type)
{
    if (codec == VideoCodec::H264)
        return type == nal::kH264Sps ? 1 : 2;
    return type - nal::kH265Vps;
}

} // namespace

bool StreamParameterSets::update(const uint8_t *nal, size_t size)
{
    if (!nal || size == 0 || !nal::isParameterSet(m_codec, nal::type(m_codec, nal[0])))
        return false;
    // Cameras repeat the same units before every key frame: those need no parsing.
    const bool known = std::any_of(m_units.begin(), m_units.end(), [&](const Unit &u) {
        return u.bytes.size() == size && std::memcmp(u.bytes.data(), nal, size) == 0;
    });
    if (known)
        return false;
    uint32_t id = 0;
    if (!parameterSetId(m_codec, nal, size, &id))
        id = kUnreadableId;
    const int rank = rankOf(m_codec, nal::type(m_codec, nal[0]));
    const auto at = std::lower_bound(m_units.begin(), m_units.end(), std::make_pair(rank, id),
                                     [](const Unit &u, const std::pair<int, uint32_t> &key) {
                                         return std::make_pair(u.rank, u.id) < key;
                                     });
    if (at != m_units.end() && at->rank == rank && at->id == id) {
        at->bytes.assign(nal, nal + size);
        return true;
    }
    m_units.insert(at, Unit{rank, id, NalUnit(nal, nal + size)});
    return true;
}

} // namespace REELBOX
