// The sample tables of a track ("stts", "ctts", "stss", "stsc", "stsz", "stco"/"co64"):
// written by SampleTableBuilder as the packager builds them, read back by the parse
// functions below as a file stores them.
#ifndef REELBOX_BOXES_SAMPLE_TABLES_H
#define REELBOX_BOXES_SAMPLE_TABLES_H

#include "boxes/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace REELBOX {

class BoxBuilder;

struct TimeRun {
    uint32_t count;
    uint32_t value; // delta (stts) or offset (ctts, two's complement when negative)
};

struct TimeToSample
{
    uint32_t count;
    uint32_t delta;
};

// "ctts": offsets are read as signed (version 1 says so; writers of version 0 use the same
// values).
struct CompositionOffset
{
    uint32_t count;
    int32_t offset;
};

struct SampleToChunk
{
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

// Each reads one table box (the payload behind its 8-byte header); false when the box is
// cut short or its entry count outruns it.
bool parseTimeToSample(ByteReader r, std::vector<TimeToSample> *table);
bool parseCompositionOffsets(ByteReader r, std::vector<CompositionOffset> *table);
bool parseSyncSamples(ByteReader r, std::vector<uint32_t> *table);
bool parseSampleToChunk(ByteReader r, std::vector<SampleToChunk> *table);
// A fixed size leaves the per-sample list empty.
bool parseSampleSizes(ByteReader r, uint32_t *fixedSize, std::vector<uint32_t> *sizes);
bool parseChunkOffsets(ByteReader r, bool wide, std::vector<uint64_t> *offsets);

// Grown by doubling. Durations and composition offsets may follow their samples later (a
// video track settles them once the presentation order is known).
class SampleTableBuilder
{
public:
    // fixedSize 0 keeps a size per sample. A track with sync samples (video) lists its key
    // samples; without, every sample is a sync sample (audio).
    enum class Sync { Listed, Implicit };
    SampleTableBuilder(uint32_t defaultDelta, uint32_t fixedSize, Sync sync);

    // Makes room for one more sample of `size` bytes in every table, its duration and
    // offset included, so that the calls below cannot fail; false when memory is short.
    bool reserveSample(uint32_t size);
    // Records a sample written at `offset`. reserveSample() must have succeeded before.
    void addSample(uint64_t offset, uint32_t size, bool key, uint32_t descriptionIndex);
    // The duration and the composition offset of the next sample that has none yet.
    void addDuration(uint32_t duration);
    void addCompositionOffset(int32_t offset);
    // Closes the last chunk and settles the counts before the boxes are written.
    void finish(uint32_t descriptionIndex);

    uint32_t sampleCount() const;
    uint64_t duration() const; // in media timescale units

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
    std::vector<SampleToChunk> m_stsc;
    std::vector<uint32_t> m_stsz;
    std::vector<uint32_t> m_stco;
    uint32_t m_fixedSize;
    Sync m_sync;
    uint32_t m_finalSampleCount = 0;
    uint32_t m_chunk = 1;
    uint32_t m_sample = 1;
    uint32_t m_samplesInChunk = 1;
    uint32_t m_durations = 0;
    uint32_t m_offsets = 0;
    bool m_negativeOffsets = false;
};

} // namespace REELBOX

#endif
