/*
 * Turns a track's stored tables into per-sample answers: build runs once, folding the
 * time-to-sample entries into cumulative time runs and the sample-to-chunk entries into chunk
 * runs, then either precomputes each sample's file offset (size-list tracks) or leaves offsets to
 * run arithmetic (fixed-size tracks). After build, locate, isKey, durationSum and timeMs only read
 * the table. build moves the size and chunk-offset vectors out of the given TrackBoxes, so those
 * fields are empty afterwards.
 */
#include "mp4_sample_table.h"

#include <algorithm>
#include <climits>

namespace REELBOX {

namespace {
// Offset stored for samples that no chunk run covers; locate reports such samples as unplaceable.
constexpr uint64_t kNoPlace = UINT64_MAX;
} // namespace

bool SampleTable::build(TrackBoxes &track, uint64_t fileSize, uint32_t fallbackTimescale)
{
    m_timescale = track.mediaTimescale ? track.mediaTimescale : fallbackTimescale;
    uint64_t total = 0;
    for (const TimeToSample &e : track.timeToSample) {
        if (e.count == 0)
            continue;
        // Each run records its first sample and the duration sum before it, so durationSum can
        // jump straight into a run.
        m_timeRuns.push_back({total, m_totalDuration, e.count, e.delta});
        total += e.count;
        m_totalDuration += uint64_t(e.count) * e.delta;
        // The count must fit an int, since callers report it as one.
        if (total > INT_MAX)
            return false;
    }
    m_count = static_cast<uint32_t>(total);
    m_fixedSize = track.fixedSampleSize;
    if (m_fixedSize != 0) {
        // Fixed-size samples together must fit in the file: 1000 samples of 4096 bytes need a file
        // of at least 4096000 bytes.
        if (m_count > fileSize / m_fixedSize)
            return false;
        m_largest = m_count ? m_fixedSize : 0;
    } else {
        if (m_count > track.sampleSizes.size())
            return false;
        m_sizes = std::move(track.sampleSizes);
        // Sizes beyond the counted samples are dropped, so m_sizes indexes exactly 0..count-1.
        m_sizes.resize(m_count);
        for (uint32_t s : m_sizes)
            m_largest = std::max(m_largest, s);
    }
    m_chunkOffsets = std::move(track.chunkOffsets);
    if (!buildChunkRuns(track.sampleToChunk))
        return false;

    if (m_fixedSize == 0) {
        m_offsets.resize(m_count);
        uint64_t pos = 0;
        uint64_t chunkEnd = 0; // index of the first sample after the current chunk
        for (const ChunkRun &run : m_chunkRuns) {
            for (uint64_t i = 0; i < run.sampleCount; ++i) {
                const uint64_t index = run.firstSample + i;
                if (index >= chunkEnd) {
                    // pos restarts at each chunk's stored offset; samples within a chunk follow
                    // each other. For a run starting at sample 4, chunk 3, 3 per chunk: index 4
                    // opens chunk 3 (chunkEnd 7), 5 and 6 add sizes, 7 opens chunk 4.
                    pos = chunkOffset(run.firstChunk + i / run.samplesPerChunk);
                    chunkEnd = index + run.samplesPerChunk;
                }
                m_offsets[index] = pos;
                pos += m_sizes[index];
            }
        }
        const uint64_t placed = m_chunkRuns.empty()
            ? 0 : m_chunkRuns.back().firstSample + m_chunkRuns.back().sampleCount;
        std::fill(m_offsets.begin() + static_cast<std::ptrdiff_t>(placed), m_offsets.end(), kNoPlace);
    }

    for (uint32_t k : track.syncSamples) {
        if (k >= 1 && k <= m_count)
            m_keys.push_back(k);
    }
    std::sort(m_keys.begin(), m_keys.end());
    m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
    return true;
}

bool SampleTable::buildChunkRuns(const std::vector<SampleToChunk> &stsc)
{
    uint64_t placed = 0;
    // An entry's run ends where the next entry's first chunk begins; the last entry takes every
    // sample still unplaced.
    for (size_t i = 0; i < stsc.size() && placed < m_count; ++i) {
        const SampleToChunk &e = stsc[i];
        if (e.samplesPerChunk == 0)
            continue;
        uint64_t samples = m_count - placed;
        if (i + 1 < stsc.size()) {
            const uint64_t chunks = stsc[i + 1].firstChunk > e.firstChunk
                ? stsc[i + 1].firstChunk - e.firstChunk : 0;
            // With 10 samples, an entry at chunk 1 with 2 per chunk and the next at chunk 3 gives
            // 2 chunks, so 4 samples; an entry at chunk 3 with 3 per chunk, last in the table,
            // takes the other 6. A next entry whose first chunk is not later gives 0 samples and
            // no run.
            if (chunks < samples / e.samplesPerChunk + 1)
                samples = std::min(samples, chunks * e.samplesPerChunk);
        }
        if (samples == 0)
            continue;
        m_chunkRuns.push_back({placed, samples, e.firstChunk, e.samplesPerChunk});
        placed += samples;
    }
    return true;
}

// Chunk numbers are 1-based; numbers past either end of the offset list take its first or last
// entry.
uint64_t SampleTable::chunkOffset(uint64_t chunk) const
{
    if (m_chunkOffsets.empty())
        return 8;
    if (chunk == 0)
        return m_chunkOffsets.front();
    if (chunk > m_chunkOffsets.size())
        return m_chunkOffsets.back();
    return m_chunkOffsets[chunk - 1];
}

bool SampleTable::locateByRun(uint32_t index, uint64_t *offset) const
{
    // Finds the last run whose first sample is at or below index; an index in a gap after that run
    // is unplaceable.
    auto it = std::upper_bound(m_chunkRuns.begin(), m_chunkRuns.end(), uint64_t(index),
                               [](uint64_t v, const ChunkRun &r) { return v < r.firstSample; });
    if (it == m_chunkRuns.begin())
        return false;
    const ChunkRun &run = *(it - 1);
    const uint64_t rel = index - run.firstSample;
    if (rel >= run.sampleCount)
        return false;
    const uint64_t inChunk = rel % run.samplesPerChunk;
    *offset = chunkOffset(run.firstChunk + rel / run.samplesPerChunk) + inChunk * m_fixedSize;
    return true;
}

bool SampleTable::locate(uint32_t n, uint64_t *offset, uint32_t *size) const
{
    if (n == 0 || n > m_count)
        return false;
    if (m_fixedSize != 0) {
        *size = m_fixedSize;
        return locateByRun(n - 1, offset);
    }
    *size = m_sizes[n - 1];
    *offset = m_offsets[n - 1];
    return *offset != kNoPlace;
}

bool SampleTable::isKey(uint32_t n) const
{
    return std::binary_search(m_keys.begin(), m_keys.end(), n);
}

uint64_t SampleTable::durationSum(uint32_t k) const
{
    // Counts at or past the end give the whole track's duration.
    if (k >= m_count)
        return m_totalDuration;
    auto it = std::upper_bound(m_timeRuns.begin(), m_timeRuns.end(), uint64_t(k),
                               [](uint64_t v, const TimeRun &r) { return v < r.firstSample; });
    // A run exists here: k < count implies at least one run, and the first starts at sample 0.
    // With runs (0, sum 0, 3 x 100) and (3, sum 300, 2 x 50), k 4 gives 300 + 50 = 350.
    const TimeRun &run = *(it - 1);
    return run.firstSum + (k - run.firstSample) * run.delta;
}

int64_t SampleTable::timeMs(uint32_t n) const
{
    if (n == 0)
        return 0;
    // floor(sum * 1000 / timescale) without overflowing the product.
    const uint64_t sum = durationSum(n - 1);
    // The start time of sample n, from the samples before it; sum 135000 at 90000 gives 1000 + 500
    // = 1500 ms. The clock must be nonzero, so the fallback timescale must be too.
    return static_cast<int64_t>(sum / m_timescale * 1000 + sum % m_timescale * 1000 / m_timescale);
}

} // namespace REELBOX
