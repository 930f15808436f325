/*
 * Walks an MP4 file's top-level boxes and fills MovieBoxes with the first video and first audio
 * track of the movie box: headers, edit list, first sample description and sample tables.
 * MovieParser descends moov, trak, mdia, minf and stbl with walkChildren and LeafLoader,
 * collecting trex defaults from mvex. Each moof is parsed into pending runs, which attachRuns
 * hands to the kept tracks by track ID after the whole walk. A damaged movie or track header or
 * edit list is passed over, while a failing media header or sample table fails the whole parse.
 * parseVisualEntry separately reads width, height and the configuration box of a visual sample
 * entry.
 */
#include "boxes/movie_boxes.h"

#include "boxes/box_walker.h"
#include "boxes/fragment_boxes.h"
#include "boxes/sample_tables.h"

#include <algorithm>
#include <cstdint>

namespace REELBOX {

namespace {

bool parseMovieHeader(ByteReader r, MovieBoxes *movie)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    // Version 1 has 64-bit creation and modification times, version 0 32-bit ones; the timescale
    // follows them.
    return fullBoxHeader(r, &version, &flags) && r.skip(version == 1 ? 16 : 8)
        && r.u32(&movie->movieTimescale);
}

bool parseTrackHeader(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    // The same two times are skipped before trackId.
    return fullBoxHeader(r, &version, &flags) && r.skip(version == 1 ? 16 : 8)
        && r.u32(&track->trackId);
}

bool parseMediaHeader(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    uint32_t flags = 0;
    if (!fullBoxHeader(r, &version, &flags))
        return false;
    // Version 1 keeps its 64-bit duration whole; version 0 widens a 32-bit one.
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
    // Entries are 20 bytes in version 1 (64-bit duration and media time, then rate) and 12 in
    // version 0.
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
            // The 32-bit media time is sign-extended, so -1 is recognised as an empty edit.
            mediaTime = static_cast<int32_t>(time);
        }
        r.skip(4); // rate
        // Empty edits add up into the delay, saturating at UINT64_MAX. Example: empty edits of
        // 1000 and 500, then a media edit at 2002, give delay 1500 and media time 2002.
        if (mediaTime == -1) {
            shift.delay = duration > UINT64_MAX - shift.delay ? UINT64_MAX : shift.delay + duration;
            continue;
        }
        shift.mediaTime = mediaTime;
        break;
    }
    // Set even when the list has no entries or only empty edits, leaving EditShift's own values
    // for whatever was not found.
    track->hasEdits = true;
    track->edits = shift;
    return true;
}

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
    // The payload is what follows the entry's 8-byte header, clamped to the bytes the box holds; a
    // size under 8 gives an empty payload.
    const size_t payload = std::min<size_t>(size >= 8 ? size - 8 : 0, r.remaining());
    track->entry.payload.assign(r.current(), r.current() + payload);
    track->hasEntry = true;
    return true;
}

bool isBoxTypeChar(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A type counts as a box only when all four bytes are ASCII letters or digits; "moov" passes, a
// zero byte does not.
bool isBoxType(uint32_t type)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (!isBoxTypeChar(uint8_t(type >> shift)))
            return false;
    }
    return true;
}

// The box walk over one file: the movie box, then the fragments, whose runs join the tracks
// they name once the walk is done.
class MovieParser
{
public:
    MovieParser(const InputFile &file, uint64_t fileSize, MovieBoxes *movie)
        : m_file(file), m_fileSize(fileSize), m_movie(movie), m_loader(file) {}

    bool parse();

private:
    template<typename Handle>
    bool walk(const FileBox &parent, Handle handle) { return walkChildren(m_file, parent, handle); }
    bool load(const FileBox &box, size_t limit, ByteReader *reader) { return m_loader.load(box, limit, reader); }

    bool parseMovie(const FileBox &moov);
    bool parseTrack(const FileBox &trak, TrackBoxes *track);
    bool parseMedia(const FileBox &mdia, TrackBoxes *track);
    bool parseMediaInformation(const FileBox &minf, TrackBoxes *track);
    bool parseSampleTable(const FileBox &stbl, TrackBoxes *track);
    void addTrack(TrackBoxes &&track);
    void attachRuns();

    const InputFile &m_file;
    uint64_t m_fileSize;
    MovieBoxes *m_movie;
    LeafLoader m_loader;
    std::vector<TrackExtends> m_extends;
    std::vector<FragmentRun> m_runs;
};

bool MovieParser::parse()
{
    BoxWalker top(m_file, 0, m_fileSize);
    FileBox box;
    while (top.next(&box)) {
        // Stop at anything that is no box (trailing garbage, a file that is not MP4).
        if (!isBoxType(box.type))
            break;
        // A moov that fails to parse fails the whole file.
        if (box.type == fourCC("moov") && !parseMovie(box))
            return false;
        // A fragment that cannot be read ends the fragments (a recording cut short).
        if (box.type == fourCC("moof") && !parseMovieFragment(m_loader, box, m_extends, &m_runs))
            break;
    }
    // Runs attach after the walk, so fragments found before the moov still reach their tracks;
    // runs from fragments before a damaged one are kept.
    attachRuns();
    return true;
}

bool MovieParser::parseMovie(const FileBox &moov)
{
    return walk(moov, [this](const FileBox &child) {
        ByteReader r;
        switch (child.type) {
        case fourCC("mvhd"):
            // Only the edit lists' clock comes from here: a damaged header leaves them none.
            if (load(child, kSmallBoxLimit, &r))
                parseMovieHeader(r, m_movie);
            return true;
        case fourCC("trak"): {
            TrackBoxes track;
            // A track that fails to parse fails the movie.
            if (!parseTrack(child, &track))
                return false;
            addTrack(std::move(track));
            return true;
        }
        case fourCC("mvex"):
            // Each readable trex is kept; one that fails to load or parse is skipped without
            // ending the walk.
            return walk(child, [this](const FileBox &box) {
                ByteReader ex;
                TrackExtends e;
                if (box.type == fourCC("trex") && load(box, kSmallBoxLimit, &ex) && parseTrackExtends(ex, &e))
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
            // Only fragments look for the track ID: a damaged header leaves the track without.
            if (load(child, kSmallBoxLimit, &r))
                parseTrackHeader(r, track);
            return true;
        case fourCC("mdia"):
            return parseMedia(child, track);
        case fourCC("edts"):
            // A damaged edit list is left out: the samples' own times remain.
            walk(child, [this, track](const FileBox &box) {
                ByteReader e;
                if (box.type == fourCC("elst") && load(box, kSmallBoxLimit, &e))
                    parseEditList(e, track);
                return true;
            });
            return true;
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

bool MovieParser::parseMediaInformation(const FileBox &minf, TrackBoxes *track)
{
    return walk(minf, [this, track](const FileBox &child) {
        // When both media header boxes appear, the later one decides the kind.
        if (child.type == fourCC("vmhd"))
            track->kind = TrackBoxes::Kind::Video;
        else if (child.type == fourCC("smhd"))
            track->kind = TrackBoxes::Kind::Audio;
        else if (child.type == fourCC("stbl"))
            return parseSampleTable(child, track);
        return true;
    });
}

bool MovieParser::parseSampleTable(const FileBox &stbl, TrackBoxes *track)
{
    return walk(stbl, [this, track](const FileBox &child) {
        ByteReader r;
        switch (child.type) {
        case fourCC("stsd"): return load(child, kSmallBoxLimit, &r) && parseSampleDescriptions(r, track);
        case fourCC("stts"): return load(child, kWholeBox, &r) && parseTimeToSample(r, &track->timeToSample);
        case fourCC("ctts"):
            return load(child, kWholeBox, &r) && parseCompositionOffsets(r, &track->compositionOffsets);
        case fourCC("stss"):
            // The assignment yields true, so a readable stss marks the track as having a sync
            // table and the walk goes on.
            return load(child, kWholeBox, &r) && parseSyncSamples(r, &track->syncSamples) &&
                   (track->hasSyncTable = true);
        case fourCC("stsc"): return load(child, kWholeBox, &r) && parseSampleToChunk(r, &track->sampleToChunk);
        case fourCC("stsz"):
            return load(child, kWholeBox, &r) &&
                   parseSampleSizes(r, &track->fixedSampleSize, &track->sampleSizes);
        // stco and co64 fill the same offset list, with 32-bit or 64-bit entries.
        case fourCC("stco"): return load(child, kWholeBox, &r) && parseChunkOffsets(r, false, &track->chunkOffsets);
        case fourCC("co64"): return load(child, kWholeBox, &r) && parseChunkOffsets(r, true, &track->chunkOffsets);
        default: return true;
        }
    });
}

void MovieParser::addTrack(TrackBoxes &&track)
{
    // Only the first video and first audio track are kept; further tracks, and tracks of other
    // kinds, are dropped.
    if (track.kind == TrackBoxes::Kind::Video && !m_movie->hasVideo) {
        m_movie->video = std::move(track);
        m_movie->hasVideo = true;
    } else if (track.kind == TrackBoxes::Kind::Audio && !m_movie->hasAudio) {
        m_movie->audio = std::move(track);
        m_movie->hasAudio = true;
    }
}

void MovieParser::attachRuns()
{
    for (FragmentRun &pending : m_runs) {
        TrackBoxes *tracks[] = {m_movie->hasVideo ? &m_movie->video : nullptr,
                                m_movie->hasAudio ? &m_movie->audio : nullptr};
        for (TrackBoxes *track : tracks) {
            // A run whose track ID matches neither kept track is discarded by the clear below.
            if (track && track->trackId == pending.trackId)
                track->runs.push_back(std::move(pending.run));
        }
    }
    m_runs.clear();
}

} // namespace

uint32_t TrackRun::flagsOf(uint32_t i) const
{
    // Per-sample flags take precedence, and then i must be below the run's count; otherwise only
    // sample 0 can take the run's first-sample flags.
    if (!flags.empty())
        return flags[i];
    return i == 0 && hasFirstFlags ? firstFlags : defaults.flags;
}

bool parseMovieFile(const InputFile &file, uint64_t fileSize, MovieBoxes *movie)
{
    MovieParser parser(file, fileSize, movie);
    return parser.parse();
}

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
    // The sample entry's child boxes are scanned for the first configuration box.
    while (r.remaining() >= 8) {
        uint32_t size = 0;
        uint32_t type = 0;
        r.u32(&size);
        r.u32(&type);
        // Size 0 means the box runs to the end of the entry; otherwise the payload is clamped to
        // the bytes left.
        const size_t payload = size == 0 ? r.remaining()
                                         : std::min<size_t>(size >= 8 ? size - 8 : 0, r.remaining());
        if (type == fourCC("avcC") || type == fourCC("hvcC") || type == fourCC("hev1")) {
            // config points into entry.payload, so it is valid only while that entry lives
            // unchanged.
            info.config = r.current();
            info.configSize = payload;
            info.hasConfig = true;
            break;
        }
        // A nonzero size under 8 cannot cover its own header, so the scan stops there.
        if (size != 0 && size < 8)
            break;
        r.skip(payload);
    }
    return info;
}

} // namespace REELBOX
