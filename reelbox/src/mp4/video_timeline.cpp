#include "mp4/video_timeline.h"

#include "boxes/sample_tables.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace REELBOX {

int64_t gapMs(int64_t timestamp, int64_t previous, int64_t nominalGap, int unitsPerMs)
{
    if (previous == 0)
        return nominalGap;
    // Unsigned difference: wild capture times must not overflow.
    const int64_t gap = int64_t(uint64_t(timestamp) - uint64_t(previous));
    if (gap < 0 || gap > int64_t(UINT32_MAX / uint32_t(unitsPerMs)))
        return nominalGap;
    return gap;
}

VideoTimeline::VideoTimeline(SampleTableBuilder &tables, int64_t nominalGapMs, int unitsPerMs)
    : m_tables(tables), m_nominalGap(nominalGapMs), m_unitsPerMs(unitsPerMs)
{
}

void VideoTimeline::add(int64_t timestamp)
{
    if (m_window.full())
        placeEarliest();
    m_frames.push_back(Frame{});
    if (startsOver(timestamp)) {
        finish();
        m_floor = timestamp;
        m_hasFloor = true;
    }
    // Past the later frames only, behind equal ones: capture times that only grow stay put.
    m_window.push_back(Pending{timestamp, m_arrivals++});
    for (size_t i = m_window.size() - 1; i > 0 && m_window[i - 1].timestamp > timestamp; --i)
        std::swap(m_window[i - 1], m_window[i]);
}

// Earlier than a slot already given, or earlier than the newest frame by more than the
// window can span: the clock stepped back (or the stream reorders deeper than the window).
// The frame then starts over after all frames before it. An unknown time (0) is never
// reordered either.
bool VideoTimeline::startsOver(int64_t timestamp) const
{
    if (timestamp == 0 || (m_hasFloor && timestamp < m_floor))
        return true;
    // A frame that stays unplaced for long (a clock stuck below it) would hold back the
    // offsets of every frame after it.
    if (m_frames.size() > kMaxOpenFrames)
        return true;
    if (m_window.empty() || timestamp >= m_window.back().timestamp)
        return false;
    const uint64_t back = uint64_t(m_window.back().timestamp) - uint64_t(timestamp);
    return back > uint64_t(m_nominalGap) * kReorderWindow;
}

void VideoTimeline::dropLast()
{
    if (!m_frames.empty())
        m_frames.back().stored = false;
}

void VideoTimeline::finish()
{
    while (!m_window.empty())
        placeEarliest();
}

// Gives the next decode slot to the earliest frame of the window.
void VideoTimeline::placeEarliest()
{
    const Pending p = m_window.front();
    m_window.pop_front();
    m_floor = p.timestamp;
    m_hasFloor = true;

    // The slot's duration is the gap to the slot before; the frame that arrived at this
    // position in decode order is the sample that carries it.
    const int64_t gap = gapMs(p.timestamp, m_lastSlotTime, m_nominalGap, m_unitsPerMs);
    m_lastSlotTime = p.timestamp;
    Frame &slotFrame = m_frames[m_slots - m_firstFrame];
    slotFrame.decodeTime = m_clock;
    Frame &placed = m_frames[p.arrival - m_firstFrame];
    placed.compositionTime = m_clock;
    placed.placed = true;
    if (slotFrame.stored) {
        const uint32_t duration = uint32_t(gap * m_unitsPerMs);
        m_tables.addDuration(duration);
        m_clock += duration;
    }
    ++m_slots;
    emitOffsets();
}

// Offsets go out in decode order, as soon as a frame has both its times.
void VideoTimeline::emitOffsets()
{
    while (!m_frames.empty() && m_firstFrame < m_slots && m_frames.front().placed) {
        const Frame &f = m_frames.front();
        if (f.stored) {
            const int64_t offset = int64_t(f.compositionTime) - int64_t(f.decodeTime);
            m_tables.addCompositionOffset(int32_t(std::clamp<int64_t>(
                offset, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        }
        m_frames.pop_front();
        ++m_firstFrame;
    }
}

} // namespace REELBOX
