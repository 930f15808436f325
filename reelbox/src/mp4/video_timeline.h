// Decode times and composition offsets of a video track whose frames arrive in decode order
// with their capture (presentation) times. With B-frames the capture times go back and
// forth; the k-th decode slot takes the k-th smallest capture time, found in a window of
// kReorderWindow frames, and each sample is presented at the slot its own capture time
// holds. Sample durations follow the gaps between the slot times by the same rule as audio
// (gapMs below), so frames whose capture times only grow get exactly the durations of their
// gaps and no composition offsets.
#ifndef REELBOX_VIDEO_TIMELINE_H
#define REELBOX_VIDEO_TIMELINE_H

#include "mp4/fixed_ring.h"

#include <cstddef>
#include <cstdint>

namespace REELBOX {

class SampleTableBuilder;

// The gap in ms between a frame and the one before it: the nominal one without a previous
// capture time; a clock that steps back, or jumps beyond what a 32-bit duration holds at
// `unitsPerMs`, also gives the nominal gap.
int64_t gapMs(int64_t timestamp, int64_t previous, int64_t nominalGap, int unitsPerMs);

class VideoTimeline
{
public:
    // More frames than the reorder depth any H.264/H.265 level allows (16).
    static constexpr size_t kReorderWindow = 16;
    // Frames between the oldest one without both times and the newest, at most.
    static constexpr size_t kMaxOpenFrames = 4 * kReorderWindow;

    // Durations and offsets go to `tables`, which must outlive the timeline.
    VideoTimeline(SampleTableBuilder &tables, int64_t nominalGapMs, int unitsPerMs);

    // A frame with this capture time arrived (0: unknown). It counts for the gaps even if
    // it is not stored in the end; then dropLast() says so before the next frame.
    void add(int64_t timestamp);
    void dropLast();
    // Settles every frame still in the window (at close).
    void finish();

private:
    struct Pending {
        int64_t timestamp;
        uint64_t arrival;
    };
    struct Frame {
        bool stored = true;
        bool placed = false;
        uint64_t decodeTime = 0;
        uint64_t compositionTime = 0;
    };

    bool startsOver(int64_t timestamp) const;
    void placeEarliest();
    void emitOffsets();

    SampleTableBuilder &m_tables;
    int64_t m_nominalGap;
    int m_unitsPerMs;
    // Neither ring overflows: add() places a frame before a full window takes one more, and
    // settles them all once more than kMaxOpenFrames frames are open.
    FixedRing<Pending, kReorderWindow> m_window; // sorted by capture time, then arrival
    FixedRing<Frame, 2 * kMaxOpenFrames> m_frames; // from m_firstFrame on, by arrival
    uint64_t m_firstFrame = 0;
    uint64_t m_arrivals = 0;
    uint64_t m_slots = 0;          // decode slots given so far
    uint64_t m_clock = 0;          // decode time of the next slot, media units
    int64_t m_lastSlotTime = 0;    // capture time of the last slot (0: none yet)
    int64_t m_floor = 0;           // frames earlier than this cannot be reordered any more
    bool m_hasFloor = false;
};

} // namespace REELBOX

#endif
