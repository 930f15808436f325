/*
 * Turns a track's parsed boxes into run-length lists indexed by 0-based sample: decode-time runs,
 * composition-offset runs, placement runs and 1-based key ranges, plus sizes and offsets shared by
 * every placement run that has no fixed size. build fills them: movie-level tables first, then
 * each fragment run, so fragment samples are numbered after the movie's. The queries take 1-based
 * sample numbers and binary-search those lists, which stay sorted because every list is appended
 * in increasing sample order.
 */
#include "mp4/sample_lookup.h"

#include <algorithm>
#include <climits>

namespace REELBOX {

namespace {

// Offset left on samples no sample-to-chunk entry reached; locate reports them as absent and
// findLargest skips them because the offset exceeds the file size.
constexpr uint64_t kNoPlace = UINT64_MAX;
// Sample flags: the sample is not a sync sample.
constexpr uint32_t kNonSyncSample = 0x10000;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// floor(value * 1000 / timescale), saturated to the int64 range.
int64_t toMs(int64_t value, uint32_t timescale)
{
    // Floors instead of truncating toward zero: value -1 at timescale 1000 gives q -1, r 999, so
    // -1000 + 999 = -1 ms; value 3 at timescale 2 gives 1000 + 500 = 1500.
    int64_t q = value / timescale;
    int64_t r = value % timescale;
    if (r < 0) {
        q -= 1;
        r += timescale;
    }
    // The fraction adds under 1000, so this bound keeps q * 1000 plus it in range; r < timescale
    // keeps r * 1000 well inside int64.
    if (q > INT64_MAX / 1000 - 1)
        return INT64_MAX;
    if (q < INT64_MIN / 1000 + 1)
        return INT64_MIN;
    return q * 1000 + r * 1000 / timescale;
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > INT64_MAX - b)
        return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b)
        return INT64_MIN;
    return a + b;
}

// The run holding 0-based sample `index`: the last whose first sample is not after it.
template<typename Run>
const Run *runAt(const std::vector<Run> &runs, uint32_t index)
{
    // upper_bound finds the first run starting after index; only the run before it can hold index,
    // and it does only when index falls within its count.
    auto it = std::upper_bound(runs.begin(), runs.end(), index,
                               [](uint32_t v, const Run &r) { return v < r.first; });
    if (it == runs.begin())
        return nullptr;
    const Run *run = &*(it - 1);
    return index - run->first < run->count ? run : nullptr;
}

} // namespace

bool SampleLookup::build(TrackBoxes &track, const TrackContext &context)
{
    // The edit's media start is subtracted and its delay added in timeMs; the delay is clamped
    // before the signed cast.
    m_timescale = track.mediaTimescale ? track.mediaTimescale : context.fallbackTimescale;
    if (track.hasEdits) {
        m_mediaStart = track.edits.mediaTime;
        if (context.movieTimescale != 0)
            m_delayMs = toMs(int64_t(std::min<uint64_t>(track.edits.delay, INT64_MAX)),
                             context.movieTimescale);
    }
    // Movie samples go first so each fragment run numbers its samples from the movie's count.
    if (!buildMovieSamples(track, context))
        return false;
    for (const TrackRun &run : track.runs)
        addRun(run, context);
    findLargest(context);
    return true;
}

bool SampleLookup::buildMovieSamples(TrackBoxes &track, const TrackContext &context)
{
    uint64_t total = 0;
    for (const TimeToSample &e : track.timeToSample) {
        if (e.count == 0)
            continue;
        // Caps the count at INT_MAX, so the int results of firstKey, keyAfter and keyBefore never
        // overflow.
        if (total + e.count > INT_MAX)
            return false;
        addTime(uint32_t(total), m_nextTime, e.delta);
        // addTime may have merged this sample into the previous run; either way the rest of the
        // entry extends that run: entries {3 x 100} and {2 x 100} end as one run of 5 from time 0.
        m_times.back().count += e.count - 1;
        m_nextTime += uint64_t(e.count) * e.delta;
        m_totalDuration = saturatingAdd(m_totalDuration, uint64_t(e.count) * e.delta);
        total += e.count;
    }
    m_count = static_cast<uint32_t>(total);
    const uint32_t fixedSize = track.fixedSampleSize;
    if (fixedSize != 0) {
        // Refuses a table describing more fixed-size samples than the file could hold.
        if (m_count > context.fileSize / fixedSize)
            return false;
    } else {
        // Extra sizes beyond the time table's count are dropped by the resize.
        if (m_count > track.sampleSizes.size())
            return false;
        m_sizes = std::move(track.sampleSizes);
        m_sizes.resize(m_count);
    }
    m_chunkOffsets = std::move(track.chunkOffsets);
    if (m_chunkOffsets.empty())
        m_chunkOffsets.push_back(8); // no chunk table: the samples follow the first header
    placeMovieSamples(track.sampleToChunk, fixedSize);

    uint64_t at = 0;
    for (const CompositionOffset &e : track.compositionOffsets) {
        const uint64_t count = std::min<uint64_t>(e.count, m_count - at);
        // Zero offsets get no run, and runAt then finds none, which timeMs reads as offset 0.
        if (count > 0 && e.offset != 0) {
            addOffset(uint32_t(at), e.offset);
            m_compositionOffsets.back().count += uint32_t(count) - 1;
        }
        at += count;
    }

    // Without a sync-sample table every sample is a sync sample.
    if (!track.hasSyncTable) {
        if (m_count > 0)
            addKeyRange(1, m_count);
        return true;
    }
    std::vector<uint32_t> &keys = track.syncSamples;
    // Sorted so addKeyRange receives ascending numbers and merges duplicates; numbers outside
    // 1..count are ignored.
    std::sort(keys.begin(), keys.end());
    for (uint32_t k : keys) {
        if (k >= 1 && k <= m_count)
            addKeyRange(k, k);
    }
    return true;
}

void SampleLookup::placeMovieSamples(const std::vector<SampleToChunk> &stsc, uint32_t fixedSize)
{
    const uint64_t lastChunk = m_chunkOffsets.size();
    // Variable-size samples share one placement run over the whole sample list at base 0, with
    // per-sample offsets filled below.
    if (fixedSize == 0 && m_count > 0) {
        m_offsets.assign(m_count, kNoPlace);
        m_places.push_back({0, m_count, 0, 0, 0, 0, 0});
    }
    uint64_t placed = 0;
    for (size_t i = 0; i < stsc.size() && placed < m_count; ++i) {
        const SampleToChunk &e = stsc[i];
        if (e.samplesPerChunk == 0)
            continue;
        uint64_t samples = m_count - placed;
        // An entry covers chunks up to the next entry's first chunk; with 2 samples per chunk,
        // chunks 1 and 4 allow 6 samples, so 10 remaining become 6 while 5 remaining stay 5. The
        // last entry takes all that remain.
        if (i + 1 < stsc.size()) {
            const uint64_t chunks = stsc[i + 1].firstChunk > e.firstChunk
                ? stsc[i + 1].firstChunk - e.firstChunk : 0;
            if (chunks < samples / e.samplesPerChunk + 1)
                samples = std::min(samples, chunks * e.samplesPerChunk);
        }
        if (samples == 0)
            continue;
        // Chunk numbers are 1-based; 0 is read as 1.
        const uint64_t firstChunk = std::max<uint64_t>(e.firstChunk, 1);
        if (fixedSize != 0) {
            m_places.push_back({uint32_t(placed), uint32_t(samples), fixedSize, 0, e.samplesPerChunk,
                                firstChunk, lastChunk});
        } else {
            uint64_t pos = 0;
            for (uint64_t k = 0; k < samples; ++k) {
                if (k % e.samplesPerChunk == 0)
                    pos = m_chunkOffsets[std::min(firstChunk + k / e.samplesPerChunk, lastChunk) - 1];
                m_offsets[placed + k] = pos;
                pos += m_sizes[placed + k];
            }
        }
        placed += samples;
    }
}

void SampleLookup::addKeyRange(uint32_t first, uint32_t last)
{
    // Joins a range that overlaps or directly follows the last one; callers must pass ranges in
    // ascending order.
    if (!m_keys.empty() && first <= m_keys.back().last + 1) {
        m_keys.back().last = std::max(m_keys.back().last, last);
        return;
    }
    m_keys.push_back({first, last});
}

// One more sample at `first`, joined to the last run when it continues it.
void SampleLookup::addTime(uint32_t first, uint64_t time, uint32_t delta)
{
    if (!m_times.empty()) {
        TimeRun &last = m_times.back();
        // Merges only when the sample is next in number and continues the run's time at the same
        // delta.
        if (last.first + last.count == first && last.delta == delta
            && last.firstTime + uint64_t(last.count) * delta == time) {
            ++last.count;
            return;
        }
    }
    m_times.push_back({first, 1, time, delta});
}

void SampleLookup::addOffset(uint32_t first, int32_t offset)
{
    if (!m_compositionOffsets.empty()) {
        OffsetRun &last = m_compositionOffsets.back();
        if (last.first + last.count == first && last.offset == offset) {
            ++last.count;
            return;
        }
    }
    m_compositionOffsets.push_back({first, 1, offset});
}

// Samples of a fragment run whose bytes lie wholly in the file, from its start.
uint32_t SampleLookup::samplesInFile(const TrackRun &run, uint64_t fileSize) const
{
    if (run.dataOffset >= fileSize)
        return 0;
    const uint64_t room = fileSize - run.dataOffset;
    if (run.sizes.empty())
        return run.defaults.size == 0 ? 0 : uint32_t(std::min<uint64_t>(run.count, room / run.defaults.size));
    uint64_t used = 0;
    for (uint32_t i = 0; i < run.count; ++i) {
        used += run.sizes[i];
        if (used > room)
            return i;
    }
    return run.count;
}

void SampleLookup::addRun(const TrackRun &run, const TrackContext &context)
{
    // Clamped so the total count stays within INT_MAX.
    const uint32_t kept = std::min<uint32_t>(samplesInFile(run, context.fileSize), INT_MAX - m_count);
    if (kept == 0)
        return;
    const uint32_t first = m_count;
    if (run.sizes.empty()) {
        // Default-size samples get a chunk of their own holding all kept samples contiguously.
        m_chunkOffsets.push_back(run.dataOffset);
        const uint64_t chunk = m_chunkOffsets.size();
        m_places.push_back({first, kept, run.defaults.size, 0, kept, chunk, chunk});
    } else {
        // listBase marks where this run's sizes and offsets start in the shared lists.
        m_places.push_back({first, kept, 0, uint32_t(m_sizes.size()), 0, 0, 0});
        uint64_t pos = run.dataOffset;
        for (uint32_t i = 0; i < kept; ++i) {
            m_sizes.push_back(run.sizes[i]);
            m_offsets.push_back(pos);
            pos += run.sizes[i];
        }
    }

    // Without a decode time the run continues where the previous run or table ended.
    uint64_t time = run.hasDecodeTime ? run.decodeTime : m_nextTime;
    if (run.durations.empty()) {
        addTime(first, time, run.defaults.duration);
        m_times.back().count += kept - 1;
        time += uint64_t(kept) * run.defaults.duration;
        m_totalDuration = saturatingAdd(m_totalDuration, uint64_t(kept) * run.defaults.duration);
    } else {
        for (uint32_t i = 0; i < kept; ++i) {
            addTime(first + i, time, run.durations[i]);
            time += run.durations[i];
            m_totalDuration = saturatingAdd(m_totalDuration, run.durations[i]);
        }
    }
    m_nextTime = time;

    for (uint32_t i = 0; i < kept && !run.compositionOffsets.empty(); ++i) {
        if (run.compositionOffsets[i] != 0)
            addOffset(first + i, run.compositionOffsets[i]);
    }

    // Without per-sample flags the first sample uses flagsOf(0) and the rest the run's default
    // flags; key numbers are 1-based, hence the + 1.
    if (run.flags.empty()) {
        if (!(run.flagsOf(0) & kNonSyncSample))
            addKeyRange(first + 1, first + 1);
        if (kept > 1 && !(run.defaults.flags & kNonSyncSample))
            addKeyRange(first + 2, first + kept);
    } else {
        for (uint32_t i = 0; i < kept; ++i) {
            if (!(run.flags[i] & kNonSyncSample))
                addKeyRange(first + i + 1, first + i + 1);
        }
    }
    // Updated last because every step above numbers samples from the old count.
    m_count += kept;
}

void SampleLookup::findLargest(const TrackContext &context)
{
    const uint64_t fileSize = context.fileSize;
    for (const PlaceRun &p : m_places) {
        if (p.fixedSize != 0) {
            // Fixed-size runs are not checked against the file size, only against the limit.
            if (p.fixedSize <= context.sampleSizeLimit)
                m_largest = std::max(m_largest, p.fixedSize);
            continue;
        }
        for (uint32_t i = 0; i < p.count; ++i) {
            const uint32_t size = m_sizes[p.listBase + i];
            const uint64_t offset = m_offsets[p.listBase + i];
            // Counts only samples within the limit whose bytes lie wholly in the file.
            if (size > m_largest && size <= context.sampleSizeLimit && offset <= fileSize
                && size <= fileSize - offset)
                m_largest = size;
        }
    }
}

bool SampleLookup::locate(uint32_t n, uint64_t *offset, uint32_t *size) const
{
    if (n == 0 || n > m_count)
        return false;
    const PlaceRun *p = runAt(m_places, n - 1);
    if (!p)
        return false;
    const uint32_t rel = n - 1 - p->first;
    if (p->fixedSize == 0) {
        *size = m_sizes[p->listBase + rel];
        *offset = m_offsets[p->listBase + rel];
        return *offset != kNoPlace;
    }
    // The chunk is clamped as in placeMovieSamples, so a short chunk table places the surplus in
    // its last chunk.
    const uint64_t chunk = std::min<uint64_t>(p->firstChunk + rel / p->samplesPerChunk, p->lastChunk);
    *size = p->fixedSize;
    *offset = m_chunkOffsets[chunk - 1] + uint64_t(rel % p->samplesPerChunk) * p->fixedSize;
    return true;
}

bool SampleLookup::isKey(uint32_t n) const
{
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), n,
                               [](uint32_t v, const KeyRange &r) { return v < r.first; });
    return it != m_keys.begin() && n <= (it - 1)->last;
}

int SampleLookup::firstKey() const
{
    return m_keys.empty() ? -1 : int(m_keys.front().first);
}

int SampleLookup::keyAfter(uint32_t n) const
{
    // Finds the first range ending after n and returns the smallest key above n: ranges
    // [1,1],[5,9] and n 6 give 7; n 9 gives -1.
    auto it = std::upper_bound(m_keys.begin(), m_keys.end(), n,
                               [](uint32_t v, const KeyRange &r) { return v < r.last; });
    return it == m_keys.end() ? -1 : int(std::max(it->first, n + 1));
}

int SampleLookup::keyBefore(uint32_t n) const
{
    // Takes the last range starting before n and returns the largest key below n: ranges
    // [1,1],[5,9] and n 7 give 6.
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), n,
                               [](const KeyRange &r, uint32_t v) { return r.first < v; });
    return it == m_keys.begin() ? -1 : int(std::min((it - 1)->last, n - 1));
}

int64_t SampleLookup::timeMs(uint32_t n) const
{
    // Out-of-range numbers read as time 0.
    if (n == 0 || n > m_count)
        return 0;
    const TimeRun *t = runAt(m_times, n - 1);
    // A sample outside every time run gets decode time 0.
    const uint64_t decode = t ? t->firstTime + uint64_t(n - 1 - t->first) * t->delta : 0;
    const OffsetRun *c = runAt(m_compositionOffsets, n - 1);
    const int64_t offset = c ? c->offset : 0;
    // Modular arithmetic: only damaged files leave the int64 range.
    const uint64_t presentation = decode + uint64_t(offset) - uint64_t(m_mediaStart);
    // Presentation time is decode plus composition offset minus the edit's media start, converted
    // to ms and then shifted by the edit delay.
    return saturatingAdd(toMs(static_cast<int64_t>(presentation), m_timescale), m_delayMs);
}

} // namespace REELBOX
