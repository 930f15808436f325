// Where each sample of a track lies, how long it is, when it plays and whether it is a key
// sample - derived once at open from the track's tables so that every look-up is cheap:
// per-sample offsets for tracks with a size list, run arithmetic for fixed-size tracks.
#pragma once

#include "mp4_boxes.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

class SampleTable
{
public:
    // Times come from the summed sample durations on the track's media clock; a track
    // without one is taken to run on `fallbackTimescale`. Fails on tables that cannot
    // describe the samples they count (more samples than sizes, or than the file holds).
    bool build(TrackBoxes &track, uint64_t fileSize, uint32_t fallbackTimescale);

    uint32_t count() const { return m_count; }
    uint32_t largestSize() const { return m_largest; }
    const std::vector<uint32_t> &keySamples() const { return m_keys; }

    // Sample n (1-based, n <= count()); false when the tables give it no place.
    bool locate(uint32_t n, uint64_t *offset, uint32_t *size) const;
    bool isKey(uint32_t n) const;
    int64_t timeMs(uint32_t n) const;
    // Durations of the samples before sample k + 1 (k from 0 to count()).
    uint64_t durationSum(uint32_t k) const;

private:
    struct ChunkRun
    {
        uint64_t firstSample; // 0-based
        uint64_t sampleCount;
        uint64_t firstChunk; // 1-based
        uint32_t samplesPerChunk;
    };
    struct TimeRun
    {
        uint64_t firstSample; // 0-based
        uint64_t firstSum;
        uint32_t count;
        uint32_t delta;
    };

    bool buildChunkRuns(const std::vector<SampleToChunk> &stsc);
    bool locateByRun(uint32_t index, uint64_t *offset) const;
    uint64_t chunkOffset(uint64_t chunk) const;

    uint32_t m_count = 0;
    uint32_t m_fixedSize = 0;
    uint32_t m_largest = 0;
    uint32_t m_timescale = 1;
    std::vector<uint32_t> m_sizes;
    std::vector<uint64_t> m_chunkOffsets;
    std::vector<ChunkRun> m_chunkRuns;
    std::vector<TimeRun> m_timeRuns;
    uint64_t m_totalDuration = 0;
    std::vector<uint64_t> m_offsets; // per sample, for tracks with a size list
    std::vector<uint32_t> m_keys; // sorted, unique, each within 1..count
};

} // namespace REELBOX
