// Where each sample of a track lies, how long it is, when it is presented and whether it is
// a key sample - derived once at open from the track's tables and fragment runs. Everything
// is kept as runs (or per-sample lists where the file lists per-sample values), so memory
// follows what the file stores, never what a count in it claims.
#pragma once

#include "boxes/movie_boxes.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

struct TrackContext
{
    uint64_t fileSize = 0;           // samples must lie wholly within it to be read
    uint32_t fallbackTimescale = 1;  // media clock of a track that states none
    uint32_t movieTimescale = 0;     // clock of the edit list's delays
    uint32_t sampleSizeLimit = 0;    // larger samples get no room in a frame buffer
};

class SampleLookup
{
public:
    // Fails on tables that cannot describe the samples they count (more samples than sizes,
    // or than the file holds). Fragment runs add their samples behind the movie's; a run is
    // cut where its samples leave the file.
    bool build(TrackBoxes &track, const TrackContext &context);

    uint32_t count() const { return m_count; }
    // Largest sample within the file and within the size limit.
    uint32_t largestReadable() const { return m_largest; }
    // Sum of all sample durations (media clock).
    uint64_t totalDuration() const { return m_totalDuration; }

    // Sample n (1-based, n <= count()); false when the tables give it no place.
    bool locate(uint32_t n, uint64_t *offset, uint32_t *size) const;
    bool isKey(uint32_t n) const;
    // Key samples: the first, the nearest after n, the nearest before n; -1 when none.
    int firstKey() const;
    int keyAfter(uint32_t n) const;
    int keyBefore(uint32_t n) const;
    // Presentation time of sample n in ms: decode time, composition offset and edit list.
    int64_t timeMs(uint32_t n) const;

private:
    // Samples stored one after another: with a fixed size in chunks of samplesPerChunk from
    // firstChunk on (chunk numbers stop at lastChunk), or at listed offsets and sizes.
    struct PlaceRun
    {
        uint32_t first; // 0-based
        uint32_t count;
        uint32_t fixedSize; // 0: listed from listBase
        uint32_t listBase;
        uint32_t samplesPerChunk;
        uint64_t firstChunk; // 1-based in m_chunkOffsets
        uint64_t lastChunk;
    };
    struct TimeRun
    {
        uint32_t first; // 0-based
        uint32_t count;
        uint64_t firstTime;
        uint32_t delta;
    };
    struct OffsetRun
    {
        uint32_t first; // 0-based
        uint32_t count;
        int32_t offset;
    };
    struct KeyRange
    {
        uint32_t first; // 1-based, inclusive
        uint32_t last;
    };

    bool buildMovieSamples(TrackBoxes &track, const TrackContext &context);
    void placeMovieSamples(const std::vector<SampleToChunk> &stsc, uint32_t fixedSize);
    void addKeyRange(uint32_t first, uint32_t last);
    void addTime(uint32_t first, uint64_t time, uint32_t delta);
    void addOffset(uint32_t first, int32_t offset);
    void addRun(const TrackRun &run, const TrackContext &context);
    uint32_t samplesInFile(const TrackRun &run, uint64_t fileSize) const;
    void findLargest(const TrackContext &context);

    uint32_t m_count = 0;
    uint32_t m_largest = 0;
    uint32_t m_timescale = 1;
    int64_t m_delayMs = 0;
    int64_t m_mediaStart = 0;
    uint64_t m_nextTime = 0; // decode time after the last sample
    uint64_t m_totalDuration = 0;
    std::vector<uint32_t> m_sizes;   // listed samples
    std::vector<uint64_t> m_offsets; // listed samples
    std::vector<uint64_t> m_chunkOffsets;
    std::vector<PlaceRun> m_places;
    std::vector<TimeRun> m_times;
    std::vector<OffsetRun> m_compositionOffsets; // only non-zero offsets
    std::vector<KeyRange> m_keys;
};

} // namespace REELBOX
