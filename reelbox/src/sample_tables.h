// The sample tables of one track, grown by doubling, and their boxes (stts ... stco).
#ifndef REELBOX_SAMPLE_TABLES_H
#define REELBOX_SAMPLE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class BoxBuilder;

struct TimeRun {
    uint32_t count;
    uint32_t value; // delta (stts) or offset (ctts)
};

struct ChunkRun {
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

class SampleTables
{
public:
    // fixedSize 0 keeps a size per sample.
    SampleTables(uint32_t defaultDelta, uint32_t fixedSize);

    // Makes room for one more sample of `size` bytes in every table, so that addSample()
    // cannot fail; false when memory is short.
    bool reserveSample(uint32_t size);
    // Records a sample written at `offset`. reserveSample() must have succeeded before.
    void addSample(uint64_t offset, uint32_t size, uint32_t duration, bool key,
                   uint32_t descriptionIndex);
    // Closes the last chunk and settles the counts before the boxes are written.
    void finish(uint32_t descriptionIndex);

    uint32_t sampleCount() const;
    uint64_t duration() const; // in media timescale units
    uint32_t fixedSize() const { return m_fixedSize; }

    const std::vector<TimeRun> &timeToSample() const { return m_stts; }
    const std::vector<uint32_t> &syncSamples() const { return m_stss; }
    const std::vector<ChunkRun> &sampleToChunk() const { return m_stsc; }
    const std::vector<uint32_t> &sampleSizes() const { return m_stsz; }
    const std::vector<uint32_t> &chunkOffsets() const { return m_stco; }

    // stts, stss, ctts, stsc, stsz, stco in this order (stss and ctts only when needed).
    void writeBoxes(BoxBuilder &b) const;

private:
    // Entry [chunk counter] of the chunk offsets. The table always reaches the chunk
    // before the current one, so it grows by one entry at most.
    void setChunkOffset(uint64_t offset)
    {
        if (m_stco.size() < m_chunk)
            m_stco.push_back(uint32_t(offset));
        else
            m_stco[m_chunk - 1] = uint32_t(offset);
    }
    static void addRun(std::vector<TimeRun> &runs, uint32_t value)
    {
        if (!runs.empty() && runs.back().value == value)
            ++runs.back().count;
        else
            runs.push_back({1, value});
    }
    void addChunkRun(uint32_t firstChunk, uint32_t samples, uint32_t descriptionIndex);

    std::vector<TimeRun> m_stts;
    std::vector<uint32_t> m_stss;
    std::vector<TimeRun> m_ctts;
    std::vector<ChunkRun> m_stsc;
    std::vector<uint32_t> m_stsz;
    std::vector<uint32_t> m_stco;
    uint32_t m_fixedSize;
    uint32_t m_finalSampleCount = 0;
    uint32_t m_chunk = 1;
    uint32_t m_sample = 1;
    uint32_t m_samplesInChunk = 1;
    bool m_firstDeltaPending = true;
};

} // namespace REELBOX

#endif
