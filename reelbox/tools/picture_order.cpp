/*
 * Gives each access unit its position in presentation order. pictures walks the units in decode
 * order, feeds parameter sets to one H264Order or H265Order object and takes the picture order
 * count from each unit's first slice. Those objects carry the previous anchor's count from unit to
 * unit, so the units must arrive in stream order. presentationOrder then cuts the stream at each
 * valid picture that resets the count and stable-sorts each segment by count, numbering the ranks
 * from the segment's start.
 */
#include "picture_order.h"

#include "codec/bit_reader.h"
#include "codec/h265_parameter_sets.h"
#include "h264_slice_header.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace REELBOX {

namespace {

// Slice headers keep the fields needed here within their first bytes.
constexpr size_t kHeaderBytes = 64;

// valid is false when the first slice header could not be read; presentationOrder then gives that
// unit the count of the unit before it.
struct Picture {
    bool valid = false;
    bool resetsCount = false; // opens a new coded video sequence
    int64_t orderCount = 0;
};

// rbsp is an out-parameter, so the bytes the returned reader is built on stay with the caller.
BitReader headerReader(const uint8_t *nal, size_t size, size_t headerLength,
                       std::vector<uint8_t> &rbsp)
{
    rbsp = unescapeRbsp(nal + headerLength, std::min(size - headerLength, kHeaderBytes));
    return BitReader(rbsp.data(), rbsp.size());
}

// The most significant part of a picture order count from its least significant bits and
// those of the previous reference (H.264 8.2.1.1, H.265 8.3.1).
int64_t orderCountMsb(int64_t lsb, int64_t prevLsb, int64_t prevMsb, int log2MaxLsb)
{
    // With log2MaxLsb 4, maxLsb is 16. An lsb of 2 after prevLsb 14 differs by 12, at least 8, so
    // the count has wrapped forward and msb rises by 16. An lsb of 14 after prevLsb 2 differs by
    // 12, more than 8, so msb drops by 16.
    const int64_t maxLsb = int64_t(1) << log2MaxLsb;
    if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2)
        return prevMsb + maxLsb;
    if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2)
        return prevMsb - maxLsb;
    return prevMsb;
}

class H264Order
{
public:
    void parameterSet(const uint8_t *nal, size_t size) { m_reader.parameterSet(nal, size); }

    Picture slice(const uint8_t *nal, size_t size, int64_t decodeIndex)
    {
        Picture p;
        H264SliceHeader h;
        if (!m_reader.read(nal, size, &h))
            return p;
        p.resetsCount = h.idr;
        // An IDR zeroes the previous msb and lsb, so its own msb comes out 0 and later pictures
        // count from it.
        if (h.idr)
            m_prevMsb = m_prevLsb = 0;
        if (h.orderCountType != 0) {
            // Type 2 counts in decode order; type 1 is taken so as well.
            p.orderCount = decodeIndex;
            p.valid = true;
            return p;
        }
        const int64_t msb = orderCountMsb(h.orderCountLsb, m_prevLsb, m_prevMsb, h.log2MaxOrderCountLsb);
        const int64_t top = msb + h.orderCountLsb;
        const int64_t bottomCount = top + h.deltaBottom;
        // A frame takes the smaller of its top and bottom counts, and a field takes the count of
        // its own parity. For example, msb 16, lsb 4 and deltaBottom 1 give top 20 and bottom 21,
        // so a frame gets 20.
        p.orderCount = h.field ? (h.bottom ? bottomCount : top) : std::min(top, bottomCount);
        p.valid = true;
        // Only reference pictures become the previous msb and lsb that the next picture's msb is
        // derived from.
        if (h.reference) {
            m_prevMsb = msb;
            m_prevLsb = h.orderCountLsb;
        }
        return p;
    }

private:
    H264SliceReader m_reader;
    int64_t m_prevMsb = 0;
    int64_t m_prevLsb = 0;
};

class H265Order
{
public:
    void parameterSet(const uint8_t *nal, size_t size)
    {
        const int type = (nal[0] >> 1) & 0x3F;
        if (type == nal::kH265Sps) {
            const H265Sps sps = readH265Sps(nal, size);
            if (sps.log2MaxPicOrderCntLsb > 0)
                m_sps[sps.id] = sps;
        } else if (type == nal::kH265Pps) {
            const H265Pps pps = readH265Pps(nal, size);
            if (pps.headerRead)
                m_pps[pps.id] = pps;
        } else if (type == kEndOfSequence) {
            m_afterEndOfSequence = true;
        }
    }

    Picture slice(const uint8_t *nal, size_t size)
    {
        Picture p;
        if (size < 3)
            return p;
        const int type = (nal[0] >> 1) & 0x3F;
        // nuh_temporal_id_plus1 is the low three bits of the second header byte, so subtracting
        // one gives the temporal id.
        const int temporalId = (nal[1] & 7) - 1;
        // Types 16 to 23 are IRAP pictures, whose header carries no_output_of_prior_pics_flag.
        // Types 19 and 20 are IDR pictures, which send no order count lsb and take 0.
        const bool irap = type >= 16 && type <= 23;
        const bool idr = type == 19 || type == 20;
        std::vector<uint8_t> rbsp;
        BitReader r = headerReader(nal, size, 2, rbsp);
        r.flag(); // first_slice_segment_in_pic_flag
        if (irap)
            r.flag(); // no_output_of_prior_pics_flag
        const auto pps = m_pps.find(r.ue());
        if (pps == m_pps.end())
            return p;
        const auto sps = m_sps.find(pps->second.spsId);
        if (sps == m_sps.end())
            return p;
        // The PPS's extra slice header bits come before slice_type and are skipped unread.
        r.skip(size_t(pps->second.extraSliceHeaderBits));
        r.ue(); // slice_type
        if (pps->second.outputFlagPresent)
            r.flag();
        if (sps->second.separateColourPlanes)
            r.skip(2);
        const int64_t lsb = idr ? 0 : r.bits(sps->second.log2MaxPicOrderCntLsb);
        if (r.overrun())
            return p;
        // IDR and BLA pictures, and a CRA that opens the stream or follows an end of
        // sequence, start the count afresh.
        p.resetsCount = idr || (type >= 16 && type <= 18) ||
                        (type == 21 && (m_first || m_afterEndOfSequence));
        // Both flags are cleared by the first picture that is read successfully after them, so
        // only that CRA resets the count.
        m_first = m_afterEndOfSequence = false;
        const int64_t msb = p.resetsCount
                                ? 0
                                : orderCountMsb(lsb, m_prevLsb, m_prevMsb, sps->second.log2MaxPicOrderCntLsb);
        p.orderCount = msb + lsb;
        p.valid = true;
        // The previous picture of temporal layer 0 that is no leading or sub-layer
        // non-reference picture anchors the next count.
        const bool leading = type >= 6 && type <= 9;
        // Even types up to 14 are sub-layer non-reference pictures; these and the leading types 6
        // to 9 never anchor the count.
        const bool subLayerNonReference = type <= 14 && type % 2 == 0;
        if (temporalId == 0 && !leading && !subLayerNonReference) {
            m_prevMsb = msb;
            m_prevLsb = lsb;
        }
        return p;
    }

private:
    static constexpr int kEndOfSequence = 36;
    std::map<uint32_t, H265Sps> m_sps;
    std::map<uint32_t, H265Pps> m_pps;
    int64_t m_prevMsb = 0;
    int64_t m_prevLsb = 0;
    bool m_first = true;
    bool m_afterEndOfSequence = false;
};

// The picture of one access unit: parameter sets are taken in passing, the first slice
// gives the count.
template <typename Order, typename SliceFn>
Picture unitPicture(VideoCodec codec, const uint8_t *data, const ByteSpan &unit, Order &order,
                    SliceFn slice)
{
    // Returns at the first VCL unit, so any parameter sets that follow it in the same access unit
    // are not taken.
    for (const NalSpan &n : splitNalUnits(data + unit.begin, unit.end - unit.begin)) {
        const uint8_t *nal = data + unit.begin + n.begin;
        const size_t size = n.end - n.begin;
        const int type = nal::type(codec, nal[0]);
        if (nal::isVcl(codec, type))
            return slice(order, nal, size);
        order.parameterSet(nal, size);
    }
    return Picture{};
}

std::vector<Picture> pictures(VideoCodec codec, const uint8_t *data,
                              const std::vector<ByteSpan> &units)
{
    std::vector<Picture> out;
    out.reserve(units.size());
    H264Order h264;
    H265Order h265;
    for (const ByteSpan &unit : units) {
        // The H.264 decode index is the unit's position in decode order, and it becomes the count
        // of type 1 and type 2 streams.
        const int64_t index = int64_t(out.size());
        auto h264Slice = [index](H264Order &o, const uint8_t *nal, size_t size) {
            return o.slice(nal, size, index);
        };
        auto h265Slice = [](H265Order &o, const uint8_t *nal, size_t size) {
            return o.slice(nal, size);
        };
        out.push_back(codec == VideoCodec::H264 ? unitPicture(codec, data, unit, h264, h264Slice)
                                                : unitPicture(codec, data, unit, h265, h265Slice));
    }
    return out;
}

} // namespace

std::vector<size_t> presentationOrder(VideoCodec codec, const uint8_t *data,
                                      const std::vector<ByteSpan> &units)
{
    const std::vector<Picture> pics = pictures(codec, data, units);
    std::vector<size_t> position(units.size());
    // Units without a readable count keep the count of the one before, so they stay in
    // decode order behind it.
    std::vector<int64_t> counts(units.size());
    size_t begin = 0;
    while (begin < units.size()) {
        size_t end = begin + 1;
        // A segment runs from begin up to the next valid picture that resets the count; the first
        // unit always opens a segment, whether or not it resets.
        while (end < units.size() && !(pics[end].valid && pics[end].resetsCount))
            ++end;
        for (size_t i = begin; i < end; ++i)
            counts[i] = pics[i].valid ? pics[i].orderCount : (i > begin ? counts[i - 1] : 0);
        std::vector<size_t> order(end - begin);
        std::iota(order.begin(), order.end(), begin);
        // The stable sort keeps equal counts, copied ones included, in decode order. For example,
        // counts 0, 4, 2 at units 5, 6, 7 sort to 5, 7, 6, so the units get positions 5, 7, 6.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return counts[a] < counts[b]; });
        for (size_t rank = 0; rank < order.size(); ++rank)
            position[order[rank]] = begin + rank;
        begin = end;
    }
    return position;
}

} // namespace REELBOX
