#include "boxes/sample_tables.h"

#include "boxes/box_builder.h"
#include "boxes/box_walker.h"

#include <algorithm>
#include <new>

namespace REELBOX {

namespace {

// Room for `extra` more entries, doubling the capacity when it runs out.
template <typename T>
void reserveMore(std::vector<T> &v, size_t extra)
{
    if (v.size() + extra <= v.capacity())
        return;
    size_t capacity = v.capacity() ? v.capacity() : 1;
    while (capacity < v.size() + extra)
        capacity *= 2;
    v.reserve(capacity);
}

} // namespace

SampleTableBuilder::SampleTableBuilder(uint32_t defaultDelta, uint32_t fixedSize, Sync sync)
    : m_fixedSize(fixedSize), m_sync(sync)
{
    m_stts.reserve(1);
    m_stts.push_back({0, defaultDelta});
    m_stss.reserve(100);
    m_ctts.reserve(1);
    m_stsc.reserve(1);
    if (fixedSize == 0)
        m_stsz.reserve(2000);
    m_stco.reserve(1);
}

bool SampleTableBuilder::reserveSample(uint32_t size)
{
    try {
        // Durations and offsets not yet given: one run each at most.
        reserveMore(m_stts, m_sample - m_durations);
        reserveMore(m_stss, 1);
        reserveMore(m_ctts, m_sample - m_offsets);
        reserveMore(m_stsc, 1);
        // A fixed-size track that receives another size switches to a size per sample.
        if (m_fixedSize == 0 || size != m_fixedSize)
            reserveMore(m_stsz, m_sample - m_stsz.size());
        reserveMore(m_stco, m_chunk + 1 - m_stco.size());
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void SampleTableBuilder::addSample(uint64_t offset, uint32_t size, bool key,
                                   uint32_t descriptionIndex)
{
    setChunkOffset(offset);

    if (m_fixedSize != 0 && size != m_fixedSize) {
        m_stsz.assign(m_sample - 1, m_fixedSize);
        m_fixedSize = 0;
    }
    if (m_fixedSize == 0)
        m_stsz.push_back(size);

    if (key)
        m_stss.push_back(m_sample);

    // Every sample is a chunk of its own: close this chunk and preset the next one.
    ++m_samplesInChunk;
    if (m_samplesInChunk > 1) {
        addChunkRun(m_chunk, m_samplesInChunk - 1, descriptionIndex);
        ++m_chunk;
        m_samplesInChunk = 1;
        setChunkOffset(offset);
    }
    ++m_sample;
}

void SampleTableBuilder::addDuration(uint32_t duration)
{
    // The first duration replaces the (0, default delta) entry the table starts with.
    if (m_durations++ == 0)
        m_stts.front() = {1, duration};
    else
        addRun(m_stts, duration);
}

void SampleTableBuilder::addCompositionOffset(int32_t offset)
{
    ++m_offsets;
    m_negativeOffsets = m_negativeOffsets || offset < 0;
    addRun(m_ctts, uint32_t(offset));
}

void SampleTableBuilder::addChunkRun(uint32_t firstChunk, uint32_t samples, uint32_t descriptionIndex)
{
    if (!m_stsc.empty() && m_stsc.back().samplesPerChunk == samples &&
        m_stsc.back().descriptionIndex == descriptionIndex)
        return;
    m_stsc.push_back({firstChunk, samples, descriptionIndex});
}

void SampleTableBuilder::finish(uint32_t descriptionIndex)
{
    try {
        addChunkRun(m_chunk, m_samplesInChunk, descriptionIndex);
    } catch (const std::bad_alloc &) {
        // Keeps the table it has; the runs before still describe every written sample.
    }
    uint32_t total = 0;
    for (const TimeRun &run : m_stts)
        total += run.count;
    if (m_stts.size() == 1)
        m_stts.front().count = total;
    m_finalSampleCount = total;
}

uint32_t SampleTableBuilder::sampleCount() const
{
    return m_sample - 1;
}

uint64_t SampleTableBuilder::duration() const
{
    uint64_t sum = 0;
    for (const TimeRun &run : m_stts)
        sum += uint64_t(run.count) * run.value;
    return sum;
}

void SampleTableBuilder::writeBoxes(BoxBuilder &b) const
{
    size_t box = b.beginFull("stts", 0, 0);
    b.u32(uint32_t(m_stts.size()));
    for (const TimeRun &run : m_stts) {
        b.u32(run.count);
        b.u32(run.value);
    }
    b.end(box);

    // A video track without key samples says so with an empty table: without one, every
    // sample would count as a sync sample.
    if (!m_stss.empty() || (m_sync == Sync::Listed && sampleCount() > 0)) {
        box = b.beginFull("stss", 0, 0);
        b.u32(uint32_t(m_stss.size()));
        b.u32s(m_stss.data(), m_stss.size());
        b.end(box);
    }

    const bool plainComposition = m_ctts.size() == 1 && m_ctts.front().value == 0;
    if (!m_ctts.empty() && !plainComposition) {
        // Version 1 when a sample is presented before it is decoded (signed offsets).
        box = b.beginFull("ctts", m_negativeOffsets ? 1 : 0, 0);
        b.u32(uint32_t(m_ctts.size()));
        for (const TimeRun &run : m_ctts) {
            b.u32(run.count);
            b.u32(run.value);
        }
        b.end(box);
    }

    box = b.beginFull("stsc", 0, 0);
    b.u32(uint32_t(m_stsc.size()));
    for (const SampleToChunk &run : m_stsc) {
        b.u32(run.firstChunk);
        b.u32(run.samplesPerChunk);
        b.u32(run.descriptionIndex);
    }
    b.end(box);

    box = b.beginFull("stsz", 0, 0);
    b.u32(m_fixedSize);
    b.u32(m_finalSampleCount);
    if (m_fixedSize == 0)
        b.u32s(m_stsz.data(), m_stsz.size());
    b.end(box);

    // The offset preset for the next chunk is left out: a chunk without samples would
    // make readers expect one sample more than the file holds.
    const size_t chunks = std::min<size_t>(m_stco.size(), m_chunk - 1);
    box = b.beginFull("stco", 0, 0);
    b.u32(uint32_t(chunks));
    b.u32s(m_stco.data(), chunks);
    b.end(box);
}

// Reading the tables back.

bool parseTimeToSample(ByteReader r, std::vector<TimeToSample> *table)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    table->resize(count);
    for (auto &e : *table) {
        r.u32(&e.count);
        r.u32(&e.delta);
    }
    return true;
}

bool parseCompositionOffsets(ByteReader r, std::vector<CompositionOffset> *table)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    table->resize(count);
    for (auto &e : *table) {
        uint32_t offset = 0;
        r.u32(&e.count);
        r.u32(&offset);
        e.offset = static_cast<int32_t>(offset);
    }
    return true;
}

bool parseSyncSamples(ByteReader r, std::vector<uint32_t> *table)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 4, &count))
        return false;
    table->resize(count);
    for (auto &e : *table)
        r.u32(&e);
    return true;
}

bool parseSampleToChunk(ByteReader r, std::vector<SampleToChunk> *table)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 12, &count))
        return false;
    table->resize(count);
    for (auto &e : *table) {
        r.u32(&e.firstChunk);
        r.u32(&e.samplesPerChunk);
        r.u32(&e.descriptionIndex);
    }
    return true;
}

bool parseSampleSizes(ByteReader r, uint32_t *fixedSize, std::vector<uint32_t> *sizes)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !r.u32(&*fixedSize))
        return false;
    if (*fixedSize != 0)
        return r.u32(&count);
    if (!entryCount(r, 4, &count))
        return false;
    sizes->resize(count);
    for (auto &e : *sizes)
        r.u32(&e);
    return true;
}

bool parseChunkOffsets(ByteReader r, bool wide, std::vector<uint64_t> *offsets)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, wide ? 8 : 4, &count))
        return false;
    offsets->resize(count);
    for (auto &e : *offsets) {
        if (wide) {
            r.u64(&e);
        } else {
            uint32_t v = 0;
            r.u32(&v);
            e = v;
        }
    }
    return true;
}

} // namespace REELBOX
