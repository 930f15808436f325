/*
 * Reads an MP4 file's box tree in one pass and fills MovieBoxes. Top-level boxes are taken in file
 * order: "moov" yields the first video and first audio track with their sample tables, edit list
 * and "trex" defaults, and each "moof" yields track runs. Each run is resolved against its "tfhd"
 * and the matching "trex" defaults. Runs are held until the walk ends and are then attached to the
 * kept tracks by track id. Leaf boxes are loaded one at a time into a single reused buffer. Every
 * table's entry count is checked against the box's bytes before a vector is sized by it.
 */
#include "mp4_boxes.h"

#include "byte_reader.h"

#include <algorithm>
#include <cstdint>

namespace REELBOX {

namespace {

// Sample descriptions and headers are small; a box that claims more is read only this far.
constexpr size_t kSmallBoxLimit = 1 << 20;
// Tables are read whole: their entries are in the file.
constexpr size_t kWholeBox = SIZE_MAX;

// "tfhd" flags.
constexpr uint32_t kBaseDataOffsetPresent = 0x000001;
constexpr uint32_t kDescriptionIndexPresent = 0x000002;
constexpr uint32_t kDefaultDurationPresent = 0x000008;
constexpr uint32_t kDefaultSizePresent = 0x000010;
constexpr uint32_t kDefaultFlagsPresent = 0x000020;
// Runs of a track fragment with this flag are parsed, so the data position still advances, but are
// not kept.
constexpr uint32_t kDurationIsEmpty = 0x010000;
// Without an explicit base, even a later track fragment then takes the "moof" start as its base,
// not the end of the previous one's data.
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
// "trun" flags.
constexpr uint32_t kDataOffsetPresent = 0x000001;
// Each of the four per-sample flags below adds a 4-byte field to every sample entry of the run.
constexpr uint32_t kFirstFlagsPresent = 0x000004;
constexpr uint32_t kDurationsPresent = 0x000100;
constexpr uint32_t kSizesPresent = 0x000200;
constexpr uint32_t kFlagsPresent = 0x000400;
constexpr uint32_t kOffsetsPresent = 0x000800;

// Positions are absolute in the file; payload - start is the header size, 8 or 16.
struct FileBox
{
    // The four type characters as a big-endian word, matched against fourCC().
    uint32_t type = 0;
    uint64_t start = 0;
    uint64_t payload = 0; // file position of the payload
    uint64_t end = 0;
};

// The child boxes of a file range, read header by header. Size 0 runs to the range's end,
// 1 takes the 64-bit size, 2-7 count as the header; a box that claims more than the range
// holds is cut at its end. A header that does not fit the range ends the walk as failed.
class BoxWalker
{
public:
    // Walks the range [begin, end); the range is the parent's payload, or the whole file at top
    // level.
    BoxWalker(const InputFile &file, uint64_t begin, uint64_t end)
        : m_file(file), m_pos(begin), m_end(end) {}

    // Returns false both at the normal end and on a bad header; failed() tells the two apart.
    bool next(FileBox *box)
    {
        if (m_pos >= m_end)
            return false;
        uint8_t head[16];
        // At least 8 bytes are needed for size and type, 16 when the size is 1.
        const uint64_t available = m_end - m_pos;
        if (available < 8 || !m_file.readFullyAt(m_pos, head, 8))
            return fail();
        uint64_t size = loadBe32(head);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (available < 16 || !m_file.readFullyAt(m_pos + 8, head + 8, 8))
                return fail();
            // A 64-bit size follows the type, and the header grows to 16 bytes.
            size = (uint64_t(loadBe32(head + 8)) << 32) | loadBe32(head + 12);
            headerSize = 16;
        } else if (size == 0) {
            size = available;
        }
        // Clamping keeps every box inside the range and at least one header long. For example, a
        // size of 3 becomes 8, and a size of 1000 with 200 bytes left becomes 200.
        size = std::min(std::max(size, headerSize), available);
        box->type = loadBe32(head + 4);
        box->start = m_pos;
        box->payload = m_pos + headerSize;
        box->end = m_pos + size;
        // The walk always advances by at least 8 bytes, so it cannot loop on one position.
        m_pos = box->end;
        return true;
    }
    bool failed() const { return m_failed; }

private:
    // Marks the walk as broken so that walk() can fail instead of treating a cut header as the
    // last child.
    bool fail()
    {
        m_failed = true;
        return false;
    }

    const InputFile &m_file;
    uint64_t m_pos;
    uint64_t m_end;
    bool m_failed = false;
};

// Skips the version byte and 24 flag bits when neither is needed.
bool skipFullBoxHeader(ByteReader &r)
{
    return r.skip(4);
}

// The top byte is the version and the low 24 bits are the flags.
bool fullBoxHeader(ByteReader &r, uint8_t *version, uint32_t *flags)
{
    uint32_t word = 0;
    if (!r.u32(&word))
        return false;
    *version = uint8_t(word >> 24);
    *flags = word & 0xFFFFFF;
    return true;
}

// An entry count read from the box, refused when the entries cannot fit the box.
bool entryCount(ByteReader &r, size_t entrySize, uint32_t *count)
{
    // Entries must fit in what remains of the loaded box. For example, with 8-byte entries and 100
    // bytes left, at most 12 are allowed and a count of 13 is refused. This is why the callers
    // size their vectors by count and then read entries without checking each read.
    if (!r.u32(count))
        return false;
    return *count <= r.remaining() / entrySize;
}

bool parseMovieHeader(ByteReader r, MovieBoxes *movie)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    // Creation and modification times are 8 bytes each in version 1 and 4 bytes each otherwise;
    // the timescale follows them.
    return fullBoxHeader(r, &version, &flags) && r.skip(version == 1 ? 16 : 8)
        && r.u32(&movie->movieTimescale);
}

bool parseTrackHeader(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    // The times have the same layout as in "mvhd", and the track id follows them.
    return fullBoxHeader(r, &version, &flags) && r.skip(version == 1 ? 16 : 8)
        && r.u32(&track->trackId);
}

bool parseMediaHeader(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!fullBoxHeader(r, &version, &flags))
        return false;
    // Version 1 has 64-bit times and duration; version 0 has 32-bit ones, widened into
    // mediaDuration.
    if (version == 1) {
        uint64_t duration = 0;
        if (!r.skip(16) || !r.u32(&track->mediaTimescale) || !r.u64(&duration))
            return false;
        track->mediaDuration = duration;
        return true;
    }
    uint32_t duration = 0;
    if (!r.skip(8) || !r.u32(&track->mediaTimescale) || !r.u32(&duration))
        return false;
    track->mediaDuration = duration;
    return true;
}

// Leading empty edits delay the track; the first media edit says where its media starts.
// Later edits (cuts, repeats) are not followed.
bool parseEditList(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    // Entries are segment duration, media time and rate: 8+8+4 = 20 bytes in version 1, 4+4+4 = 12
    // in version 0.
    if (!fullBoxHeader(r, &version, &flags) || !entryCount(r, version == 1 ? 20 : 12, &count))
        return false;
    EditShift shift;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t duration = 0;
        int64_t mediaTime = 0;
        if (version == 1) {
            uint64_t time = 0;
            r.u64(&duration);
            r.u64(&time);
            mediaTime = static_cast<int64_t>(time);
        } else {
            uint32_t duration32 = 0;
            uint32_t time = 0;
            r.u32(&duration32);
            r.u32(&time);
            duration = duration32;
            // The 32-bit media time is read as signed, so 0xFFFFFFFF becomes -1, the empty-edit
            // marker.
            mediaTime = static_cast<int32_t>(time);
        }
        r.skip(4); // rate
        // Empty edits add up into the delay, saturating at UINT64_MAX. For example, two empty
        // edits of 9000 and 4500 give a delay of 13500, and the next entry's media time is then
        // taken.
        if (mediaTime == -1) {
            shift.delay = duration > UINT64_MAX - shift.delay ? UINT64_MAX : shift.delay + duration;
            continue;
        }
        // The first edit with media ends the scan; any edits after it are never read.
        shift.mediaTime = mediaTime;
        break;
    }
    // Set even when the list has no media edit, which leaves the shift with only a delay, or with
    // its defaults when the count is 0.
    track->hasEdits = true;
    track->edits = shift;
    return true;
}

// Only the first sample entry is kept: its type and its payload after the entry's 8-byte header.
bool parseSampleDescriptions(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    // Each entry is at least a box header; only the first is used.
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    if (count == 0)
        return true;
    uint32_t size = 0;
    if (!r.u32(&size) || !r.u32(&track->entry.type))
        return false;
    // The payload is the entry's stated size minus its header, but no more than the box holds. For
    // example, a size of 86 gives 78 bytes unless fewer remain; a size below 8 gives none.
    const size_t payload = std::min<size_t>(size >= 8 ? size - 8 : 0, r.remaining());
    track->entry.payload.assign(r.current(), r.current() + payload);
    track->hasEntry = true;
    return true;
}

// Entries are a sample count and a delta, 8 bytes each.
bool parseTimeToSample(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    track->timeToSample.resize(count);
    for (auto &e : track->timeToSample) {
        r.u32(&e.count);
        r.u32(&e.delta);
    }
    return true;
}

// Each offset is read as unsigned and reinterpreted as a two's complement int32, so 0xFFFFFFFF
// becomes -1.
bool parseCompositionOffsets(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    track->compositionOffsets.resize(count);
    for (auto &e : track->compositionOffsets) {
        uint32_t offset = 0;
        r.u32(&e.count);
        r.u32(&offset);
        e.offset = static_cast<int32_t>(offset);
    }
    return true;
}

// hasSyncTable is set even for an empty table, so an empty "stss" stays distinct from a missing
// one.
bool parseSyncSamples(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 4, &count))
        return false;
    track->hasSyncTable = true;
    track->syncSamples.resize(count);
    for (auto &e : track->syncSamples)
        r.u32(&e);
    return true;
}

// Entries are first chunk, samples per chunk and description index, 12 bytes each.
bool parseSampleToChunk(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, 12, &count))
        return false;
    track->sampleToChunk.resize(count);
    for (auto &e : track->sampleToChunk) {
        r.u32(&e.firstChunk);
        r.u32(&e.samplesPerChunk);
        r.u32(&e.descriptionIndex);
    }
    return true;
}

bool parseSampleSizes(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !r.u32(&track->fixedSampleSize))
        return false;
    // With a fixed size, the box must still hold the count field, but no per-sample list is read
    // and sampleSizes is left as it was.
    if (track->fixedSampleSize != 0)
        return r.u32(&count);
    if (!entryCount(r, 4, &count))
        return false;
    track->sampleSizes.resize(count);
    for (auto &e : track->sampleSizes)
        r.u32(&e);
    return true;
}

// "co64" entries are 8 bytes; "stco" entries are 4 bytes and widened to 64 bits.
bool parseChunkOffsets(ByteReader r, TrackBoxes *track, bool wide)
{
    uint32_t count = 0;
    if (!skipFullBoxHeader(r) || !entryCount(r, wide ? 8 : 4, &count))
        return false;
    track->chunkOffsets.resize(count);
    for (auto &e : track->chunkOffsets) {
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

// After the full box header come the track id, the default description index (skipped), and then
// the default duration, size and flags.
bool parseTrackExtends(ByteReader r, uint32_t *trackId, SampleDefaults *defaults)
{
    return skipFullBoxHeader(r) && r.u32(trackId) && r.skip(4) && r.u32(&defaults->duration)
        && r.u32(&defaults->size) && r.u32(&defaults->flags);
}

bool isBoxTypeChar(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every one of the four bytes must be an ASCII letter or digit. "moov" passes, while a type
// containing a zero byte fails; at top level that ends the walk.
bool isBoxType(uint32_t type)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (!isBoxTypeChar(uint8_t(type >> shift)))
            return false;
    }
    return true;
}

// A track fragment's header, resolved against the track's "trex" defaults.
struct FragmentHeader
{
    // Filled from "tfhd" on top of the matching "trex" defaults; baseDataOffset is resolved by
    // parseFragmentHeader.
    uint32_t trackId = 0;
    uint32_t flags = 0;
    uint64_t baseDataOffset = 0;
    SampleDefaults defaults;
};

// The box walk over one file. Leaf boxes are loaded one at a time into a reused buffer.
class MovieParser
{
public:
    MovieParser(const InputFile &file, uint64_t fileSize, MovieBoxes *movie)
        : m_file(file), m_fileSize(fileSize), m_movie(movie) {}

    bool parse();

private:
    // The defaults of one "trex" box.
    struct Extends
    {
        uint32_t trackId;
        SampleDefaults defaults;
    };
    // Runs wait here until the top-level walk ends, so they are matched to tracks whatever the
    // order of "moov" and "moof".
    struct PendingRun
    {
        uint32_t trackId;
        TrackRun run;
    };

    bool load(const FileBox &box, size_t limit, ByteReader *reader);
    template<typename Handle>
    bool walk(const FileBox &parent, Handle handle);

    bool parseMovie(const FileBox &moov);
    bool parseTrack(const FileBox &trak, TrackBoxes *track);
    bool parseMedia(const FileBox &mdia, TrackBoxes *track);
    bool parseMediaInformation(const FileBox &minf, TrackBoxes *track);
    bool parseSampleTable(const FileBox &stbl, TrackBoxes *track);
    bool parseFragment(const FileBox &moof, std::vector<PendingRun> *runs);
    bool parseTrackFragment(const FileBox &traf, uint64_t moofStart, bool first, uint64_t *dataEnd,
                            std::vector<PendingRun> *runs);
    bool parseFragmentHeader(ByteReader r, uint64_t moofStart, bool first, uint64_t dataEnd,
                             FragmentHeader *header) const;
    bool parseRun(ByteReader r, const FragmentHeader &header, uint64_t *nextData, TrackRun *run) const;
    void addTrack(TrackBoxes &&track);
    void attachRuns();

    const InputFile &m_file;
    uint64_t m_fileSize;
    MovieBoxes *m_movie;
    std::vector<uint8_t> m_leaf;
    std::vector<Extends> m_extends;
    std::vector<PendingRun> m_runs;
};

// Loads at most `limit` payload bytes into m_leaf. The reader points into m_leaf, so a reader from
// an earlier load must not be used after the next one.
bool MovieParser::load(const FileBox &box, size_t limit, ByteReader *reader)
{
    const uint64_t size = std::min<uint64_t>(box.end - box.payload, limit);
    // With kWholeBox the whole payload is wanted; a size that a vector cannot hold fails here
    // instead of making resize throw.
    if (size > m_leaf.max_size())
        return false;
    m_leaf.resize(static_cast<size_t>(size));
    if (!m_file.readFullyAt(box.payload, m_leaf.data(), m_leaf.size()))
        return false;
    *reader = ByteReader(m_leaf.data(), m_leaf.size());
    return true;
}

// Calls handle(child) for every child of `parent`; stops with false when a child header or
// the handler fails.
template<typename Handle>
bool MovieParser::walk(const FileBox &parent, Handle handle)
{
    // Children are taken from the parent's payload only, never from beyond its end.
    BoxWalker children(m_file, parent.payload, parent.end);
    FileBox child;
    while (children.next(&child)) {
        if (!handle(child))
            return false;
    }
    return !children.failed();
}

// Returns false only when "moov" cannot be parsed; otherwise whatever was read before a stop is
// kept.
bool MovieParser::parse()
{
    BoxWalker top(m_file, 0, m_fileSize);
    FileBox box;
    while (top.next(&box)) {
        // Stop at anything that is no box (trailing garbage, a file that is not MP4).
        if (!isBoxType(box.type))
            break;
        if (box.type == fourCC("moov") && !parseMovie(box))
            return false;
        // A fragment that cannot be read ends the fragments (a recording cut short).
        if (box.type == fourCC("moof") && !parseFragment(box, &m_runs))
            break;
    }
    // Runs are attached only once the walk ends, when both tracks are known.
    attachRuns();
    return true;
}

// Handles "mvhd", "trak" and "mvex"; a failing "mvhd" or "trak" fails the movie.
bool MovieParser::parseMovie(const FileBox &moov)
{
    return walk(moov, [this](const FileBox &child) {
        ByteReader r;
        switch (child.type) {
        case fourCC("mvhd"):
            return load(child, kSmallBoxLimit, &r) && parseMovieHeader(r, m_movie);
        case fourCC("trak"): {
            TrackBoxes track;
            if (!parseTrack(child, &track))
                return false;
            addTrack(std::move(track));
            return true;
        }
        case fourCC("mvex"):
            return walk(child, [this](const FileBox &box) {
                ByteReader ex;
                Extends e{};
                if (box.type != fourCC("trex"))
                    return true;
                // A "trex" that cannot be read is skipped rather than failing the movie; its
                // track's fragments then get no defaults from it.
                if (load(box, kSmallBoxLimit, &ex) && parseTrackExtends(ex, &e.trackId, &e.defaults))
                    m_extends.push_back(e);
                return true;
            });
        default:
            return true;
        }
    });
}

bool MovieParser::parseTrack(const FileBox &trak, TrackBoxes *track)
{
    return walk(trak, [this, track](const FileBox &child) {
        ByteReader r;
        switch (child.type) {
        case fourCC("tkhd"):
            return load(child, kSmallBoxLimit, &r) && parseTrackHeader(r, track);
        case fourCC("mdia"):
            return parseMedia(child, track);
        case fourCC("edts"):
            // Only "elst" inside "edts" is read; any other child passes.
            return walk(child, [this, track](const FileBox &box) {
                ByteReader e;
                return box.type != fourCC("elst")
                    || (load(box, kSmallBoxLimit, &e) && parseEditList(e, track));
            });
        default:
            return true;
        }
    });
}

bool MovieParser::parseMedia(const FileBox &mdia, TrackBoxes *track)
{
    return walk(mdia, [this, track](const FileBox &child) {
        ByteReader r;
        if (child.type == fourCC("mdhd"))
            return load(child, kSmallBoxLimit, &r) && parseMediaHeader(r, track);
        if (child.type == fourCC("minf"))
            return parseMediaInformation(child, track);
        return true;
    });
}

// The media header present sets the kind, "vmhd" for video and "smhd" for audio; addTrack keeps
// only these two kinds.
bool MovieParser::parseMediaInformation(const FileBox &minf, TrackBoxes *track)
{
    return walk(minf, [this, track](const FileBox &child) {
        if (child.type == fourCC("vmhd"))
            track->kind = TrackBoxes::Kind::Video;
        else if (child.type == fourCC("smhd"))
            track->kind = TrackBoxes::Kind::Audio;
        else if (child.type == fourCC("stbl"))
            return parseSampleTable(child, track);
        return true;
    });
}

// "stsd" is read at most 1 MiB far; the tables are loaded whole because their entry counts are
// checked against their full size. A repeated table replaces the earlier one.
bool MovieParser::parseSampleTable(const FileBox &stbl, TrackBoxes *track)
{
    return walk(stbl, [this, track](const FileBox &child) {
        ByteReader r;
        switch (child.type) {
        case fourCC("stsd"): return load(child, kSmallBoxLimit, &r) && parseSampleDescriptions(r, track);
        case fourCC("stts"): return load(child, kWholeBox, &r) && parseTimeToSample(r, track);
        case fourCC("ctts"): return load(child, kWholeBox, &r) && parseCompositionOffsets(r, track);
        case fourCC("stss"): return load(child, kWholeBox, &r) && parseSyncSamples(r, track);
        case fourCC("stsc"): return load(child, kWholeBox, &r) && parseSampleToChunk(r, track);
        case fourCC("stsz"): return load(child, kWholeBox, &r) && parseSampleSizes(r, track);
        case fourCC("stco"): return load(child, kWholeBox, &r) && parseChunkOffsets(r, track, false);
        case fourCC("co64"): return load(child, kWholeBox, &r) && parseChunkOffsets(r, track, true);
        default: return true;
        }
    });
}

// Only the first video track and the first audio track are kept; later tracks of the same kind and
// tracks of other kinds are dropped.
void MovieParser::addTrack(TrackBoxes &&track)
{
    if (track.kind == TrackBoxes::Kind::Video && !m_movie->hasVideo) {
        m_movie->video = std::move(track);
        m_movie->hasVideo = true;
    } else if (track.kind == TrackBoxes::Kind::Audio && !m_movie->hasAudio) {
        m_movie->audio = std::move(track);
        m_movie->hasAudio = true;
    }
}

bool MovieParser::parseFragment(const FileBox &moof, std::vector<PendingRun> *runs)
{
    // Runs are collected locally and appended only when the whole "moof" parses, so a broken
    // fragment adds none.
    std::vector<PendingRun> fragment;
    bool first = true;
    // The first track fragment without an explicit base starts at the "moof" start; each later one
    // continues at the previous fragment's data end.
    uint64_t dataEnd = moof.start;
    const bool ok = walk(moof, [&](const FileBox &child) {
        if (child.type != fourCC("traf"))
            return true;
        const bool isFirst = first;
        first = false;
        return parseTrackFragment(child, moof.start, isFirst, &dataEnd, &fragment);
    });
    if (!ok)
        return false;
    for (PendingRun &run : fragment)
        runs->push_back(std::move(run));
    return true;
}

// Runs of one track fragment. `dataEnd` carries the end of the previous track fragment's
// data, where a fragment without base offset of its own starts.
bool MovieParser::parseTrackFragment(const FileBox &traf, uint64_t moofStart, bool first,
                                     uint64_t *dataEnd, std::vector<PendingRun> *runs)
{
    FragmentHeader header;
    bool hasHeader = false;
    bool hasDecodeTime = false;
    uint64_t decodeTime = 0;
    uint64_t nextData = 0;
    // Marks where this track fragment's runs begin, so its decode time goes to the first of them.
    const size_t firstRun = runs->size();
    const bool ok = walk(traf, [&](const FileBox &child) {
        ByteReader r;
        if (child.type == fourCC("tfhd")) {
            hasHeader = load(child, kSmallBoxLimit, &r)
                && parseFragmentHeader(r, moofStart, first, *dataEnd, &header);
            // The first run without its own data offset starts at the base; each later run
            // continues where the previous one's data ended.
            nextData = header.baseDataOffset;
            return hasHeader;
        }
        if (child.type == fourCC("tfdt")) {
            uint8_t version = 0;
            uint32_t flags = 0;
            uint32_t time32 = 0;
            if (!load(child, kSmallBoxLimit, &r) || !fullBoxHeader(r, &version, &flags))
                return false;
            // Version 1 holds a 64-bit decode time; otherwise a 32-bit one is widened.
            hasDecodeTime = version == 1 ? r.u64(&decodeTime) : r.u32(&time32);
            if (version != 1)
                decodeTime = time32;
            return hasDecodeTime;
        }
        if (child.type == fourCC("trun")) {
            // Runs before the header have nothing to resolve against.
            if (!hasHeader)
                return false;
            TrackRun run;
            if (!load(child, kWholeBox, &r)
                || !parseRun(r, header, &nextData, &run))
                return false;
            // The run is still parsed, so nextData moves past its data.
            if (!(header.flags & kDurationIsEmpty))
                runs->push_back({header.trackId, std::move(run)});
        }
        return true;
    });
    if (!ok)
        return false;
    // Applied after the walk, so the time reaches the first kept run whether "tfdt" came before or
    // after the "trun" boxes.
    if (hasDecodeTime && runs->size() > firstRun) {
        (*runs)[firstRun].run.hasDecodeTime = true;
        (*runs)[firstRun].run.decodeTime = decodeTime;
    }
    *dataEnd = nextData;
    return true;
}

// Optional fields follow in the order of their flag bits, and each is read only when its bit is
// set.
bool MovieParser::parseFragmentHeader(ByteReader r, uint64_t moofStart, bool first, uint64_t dataEnd,
                                      FragmentHeader *header) const
{
    uint8_t version = 0;
    if (!fullBoxHeader(r, &version, &header->flags) || !r.u32(&header->trackId))
        return false;
    // The loop scans every entry, so the last "trex" with this track id wins.
    for (const Extends &e : m_extends) {
        if (e.trackId == header->trackId)
            header->defaults = e.defaults;
    }
    const uint32_t flags = header->flags;
    if (flags & kBaseDataOffsetPresent) {
        if (!r.u64(&header->baseDataOffset))
            return false;
    } else {
        // The base is explicit, or else the "moof" start for the first track fragment or under
        // default-base-is-moof, or else the previous track fragment's data end.
        header->baseDataOffset = first || (flags & kDefaultBaseIsMoof) ? moofStart : dataEnd;
    }
    if ((flags & kDescriptionIndexPresent) && !r.skip(4))
        return false;
    if ((flags & kDefaultDurationPresent) && !r.u32(&header->defaults.duration))
        return false;
    if ((flags & kDefaultSizePresent) && !r.u32(&header->defaults.size))
        return false;
    return !(flags & kDefaultFlagsPresent) || r.u32(&header->defaults.flags);
}

// Caps at UINT64_MAX instead of wrapping: a = UINT64_MAX - 5 with b = 10 gives UINT64_MAX.
uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

bool MovieParser::parseRun(ByteReader r, const FragmentHeader &header, uint64_t *nextData,
                           TrackRun *run) const
{
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!fullBoxHeader(r, &version, &flags) || !r.u32(&run->count))
        return false;
    run->defaults = header.defaults;
    // Without its own data offset, a run continues where the previous run's data ended.
    run->dataOffset = *nextData;
    if (flags & kDataOffsetPresent) {
        uint32_t offset = 0;
        if (!r.u32(&offset))
            return false;
        // Two's complement: a negative offset steps back from the base.
        run->dataOffset = header.baseDataOffset + uint64_t(int64_t(int32_t(offset)));
    }
    if ((flags & kFirstFlagsPresent) && !r.u32(&run->firstFlags))
        return false;
    run->hasFirstFlags = (flags & kFirstFlagsPresent) != 0;
    // Each present field adds 4 bytes to an entry; for example, durations and sizes give an 8-byte
    // entry.
    const uint32_t fields[] = {kDurationsPresent, kSizesPresent, kFlagsPresent, kOffsetsPresent};
    size_t entrySize = 0;
    for (uint32_t f : fields)
        entrySize += (flags & f) ? 4 : 0;
    // Listed fields must be in the box; a run of defaults only claims its count.
    if (entrySize > 0 && run->count > r.remaining() / entrySize)
        return false;
    if (flags & kDurationsPresent)
        run->durations.resize(run->count);
    if (flags & kSizesPresent)
        run->sizes.resize(run->count);
    if (flags & kFlagsPresent)
        run->flags.resize(run->count);
    if (flags & kOffsetsPresent)
        run->compositionOffsets.resize(run->count);
    uint64_t total = 0;
    // Entries are read only when at least one field is listed; a count checked against the box
    // above keeps the reads within it.
    for (uint32_t i = 0; i < run->count && entrySize > 0; ++i) {
        if (flags & kDurationsPresent)
            r.u32(&run->durations[i]);
        if (flags & kSizesPresent)
            r.u32(&run->sizes[i]);
        if (flags & kFlagsPresent)
            r.u32(&run->flags[i]);
        if (flags & kOffsetsPresent) {
            uint32_t offset = 0;
            r.u32(&offset);
            run->compositionOffsets[i] = static_cast<int32_t>(offset);
        }
    }
    if (run->sizes.empty()) {
        // count and size are both at most 2^32 - 1, so their product fits in 64 bits.
        total = uint64_t(run->count) * run->defaults.size;
    } else {
        for (uint32_t s : run->sizes)
            total += s;
    }
    *nextData = saturatingAdd(run->dataOffset, total);
    return true;
}

// Each run goes to the kept track with its id, in file order; runs of any other id are dropped.
void MovieParser::attachRuns()
{
    for (PendingRun &pending : m_runs) {
        TrackBoxes *tracks[] = {m_movie->hasVideo ? &m_movie->video : nullptr,
                                m_movie->hasAudio ? &m_movie->audio : nullptr};
        for (TrackBoxes *track : tracks) {
            if (track && track->trackId == pending.trackId)
                track->runs.push_back(std::move(pending.run));
        }
    }
    m_runs.clear();
}

} // namespace

// Sample i's flags come from the per-sample list when present (i must be below count), else the
// first-sample flags for i = 0, else the default flags.
uint32_t TrackRun::flagsOf(uint32_t i) const
{
    if (!flags.empty())
        return flags[i];
    return i == 0 && hasFirstFlags ? firstFlags : defaults.flags;
}

// Returns false only when the movie box cannot be parsed; a file with no "moov" still gives true
// with nothing filled.
bool parseMovieFile(const InputFile &file, uint64_t fileSize, MovieBoxes *movie)
{
    MovieParser parser(file, fileSize, movie);
    return parser.parse();
}

// The payload starts after the sample entry's box header. Width and height sit at bytes 24 to 27,
// and child boxes start at 78. A payload that is too short returns what was read so far.
VisualEntryInfo parseVisualEntry(const SampleEntry &entry)
{
    VisualEntryInfo info;
    ByteReader r(entry.payload.data(), entry.payload.size());
    uint16_t width = 0;
    uint16_t height = 0;
    // reserved(6) data-reference-index(2) pre-defined/reserved(16) width height
    if (!r.skip(24) || !r.u16(&width) || !r.u16(&height))
        return info;
    info.width = width;
    info.height = height;
    // resolutions(8) reserved(4) frame count(2) compressor name(32) depth(2) pre-defined(2)
    if (!r.skip(50))
        return info;
    // Scans the child boxes for a decoder configuration. info.config points into entry.payload, so
    // it is usable only while that payload stays unchanged.
    while (r.remaining() >= 8) {
        uint32_t size = 0;
        uint32_t type = 0;
        r.u32(&size);
        r.u32(&type);
        // A size of 0 runs to the payload's end; otherwise the stated size minus its header is
        // used, capped by what remains.
        const size_t payload = size == 0 ? r.remaining()
                                         : std::min<size_t>(size >= 8 ? size - 8 : 0, r.remaining());
        // The first child of any of these three types is taken as the configuration.
        if (type == fourCC("avcC") || type == fourCC("hvcC") || type == fourCC("hev1")) {
            info.config = r.current();
            info.configSize = payload;
            info.hasConfig = true;
            break;
        }
        // A size between 1 and 7 cannot describe a box, so the scan stops.
        if (size != 0 && size < 8)
            break;
        r.skip(payload);
    }
    return info;
}

} // namespace REELBOX
