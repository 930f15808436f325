#include "mp4_boxes.h"

#include "byte_reader.h"

#include <limits>

namespace REELBOX {

namespace {

struct BoxHeader
{
    uint32_t type = 0;
    size_t payloadSize = 0; // clamped to the parent's end
};

// Reads a child box header inside `parent` and hands out a reader over its payload.
// Size 0 runs to the parent's end, 1 takes the 64-bit size, 2-7 count as 8; a box that
// claims more than its parent holds is cut at the parent's end.
bool nextBox(ByteReader &parent, BoxHeader *header, ByteReader *payload)
{
    const size_t start = parent.position();
    uint32_t size32 = 0;
    if (!parent.u32(&size32) || !parent.u32(&header->type))
        return false;
    uint64_t size = size32;
    if (size32 == 1) {
        if (!parent.u64(&size))
            return false;
    } else if (size32 == 0) {
        size = parent.size() - start;
    }
    const size_t headerSize = parent.position() - start;
    if (size < headerSize)
        size = headerSize;
    const uint64_t available = parent.size() - start;
    if (size > available)
        size = available;
    header->payloadSize = static_cast<size_t>(size) - headerSize;
    return parent.sub(header->payloadSize, payload);
}

bool skipFullBoxHeader(ByteReader &r)
{
    return r.skip(4);
}

// An entry count read from the box, refused when the entries cannot fit the box.
bool entryCount(ByteReader &r, size_t entrySize, uint32_t *count)
{
    if (!r.u32(count))
        return false;
    return *count <= r.remaining() / entrySize;
}

bool parseMediaHeader(ByteReader r, TrackBoxes *track)
{
    uint8_t version = 0;
    if (!r.u8(&version) || !r.skip(3))
        return false;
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

bool parseSampleDescriptions(ByteReader r, TrackBoxes *track)
{
    uint32_t count = 0;
    // Each entry is at least a box header.
    if (!skipFullBoxHeader(r) || !entryCount(r, 8, &count))
        return false;
    for (uint32_t i = 0; i < count && !r.atEnd(); ++i) {
        BoxHeader h;
        ByteReader payload;
        if (!nextBox(r, &h, &payload))
            return false;
        SampleEntry entry;
        entry.type = h.type;
        entry.payload.assign(payload.current(), payload.current() + payload.size());
        track->entries.push_back(std::move(entry));
    }
    return true;
}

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
    if (track->fixedSampleSize != 0)
        return r.u32(&count);
    if (!entryCount(r, 4, &count))
        return false;
    track->sampleSizes.resize(count);
    for (auto &e : track->sampleSizes)
        r.u32(&e);
    return true;
}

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

bool parseSampleTable(ByteReader r, TrackBoxes *track)
{
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            return false;
        bool ok = true;
        switch (h.type) {
        case fourCC("stsd"): ok = parseSampleDescriptions(p, track); break;
        case fourCC("stts"): ok = parseTimeToSample(p, track); break;
        case fourCC("stss"): ok = parseSyncSamples(p, track); break;
        case fourCC("stsc"): ok = parseSampleToChunk(p, track); break;
        case fourCC("stsz"): ok = parseSampleSizes(p, track); break;
        case fourCC("stco"): ok = parseChunkOffsets(p, track, false); break;
        case fourCC("co64"): ok = parseChunkOffsets(p, track, true); break;
        default: break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool parseMediaInformation(ByteReader r, TrackBoxes *track)
{
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            return false;
        if (h.type == fourCC("vmhd"))
            track->kind = TrackBoxes::Kind::Video;
        else if (h.type == fourCC("smhd"))
            track->kind = TrackBoxes::Kind::Audio;
        else if (h.type == fourCC("stbl") && !parseSampleTable(p, track))
            return false;
    }
    return true;
}

bool parseMedia(ByteReader r, TrackBoxes *track)
{
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            return false;
        if (h.type == fourCC("mdhd") && !parseMediaHeader(p, track))
            return false;
        if (h.type == fourCC("minf") && !parseMediaInformation(p, track))
            return false;
    }
    return true;
}

bool parseTrack(ByteReader r, TrackBoxes *track)
{
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            return false;
        if (h.type == fourCC("mdia") && !parseMedia(p, track))
            return false;
    }
    return true;
}

bool isBoxTypeChar(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

bool parseMovieBox(const uint8_t *data, size_t size, MovieBoxes *movie)
{
    ByteReader r(data, size);
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            return false;
        if (h.type != fourCC("trak"))
            continue;
        TrackBoxes track;
        if (!parseTrack(p, &track))
            return false;
        if (track.kind == TrackBoxes::Kind::Video && !movie->hasVideo) {
            movie->video = std::move(track);
            movie->hasVideo = true;
        } else if (track.kind == TrackBoxes::Kind::Audio && !movie->hasAudio) {
            movie->audio = std::move(track);
            movie->hasAudio = true;
        }
    }
    return true;
}

bool parseMovieFile(const InputFile &file, uint64_t fileSize, MovieBoxes *movie)
{
    uint64_t pos = 0;
    while (pos < fileSize && fileSize - pos >= 8) {
        uint8_t head[16];
        if (!file.readFullyAt(pos, head, 8))
            return false;
        for (int i = 4; i < 8; ++i) {
            if (!isBoxTypeChar(head[i]))
                return true;
        }
        uint64_t size = loadBe32(head);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (fileSize - pos < 16 || !file.readFullyAt(pos + 8, head + 8, 8))
                return true;
            size = (uint64_t(loadBe32(head + 8)) << 32) | loadBe32(head + 12);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - pos;
        }
        if (size < headerSize)
            size = headerSize;
        if (size > fileSize - pos)
            size = fileSize - pos;
        if (loadBe32(head + 4) == fourCC("moov")) {
            const uint64_t payloadSize = size - headerSize;
            if (payloadSize > std::numeric_limits<size_t>::max())
                return false;
            std::vector<uint8_t> payload(static_cast<size_t>(payloadSize));
            if (!file.readFullyAt(pos + headerSize, payload.data(), payload.size()))
                return false;
            if (!parseMovieBox(payload.data(), payload.size(), movie))
                return false;
        }
        pos += size;
    }
    return true;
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
    while (!r.atEnd()) {
        BoxHeader h;
        ByteReader p;
        if (!nextBox(r, &h, &p))
            break;
        if (h.type == fourCC("avcC") || h.type == fourCC("hvcC") || h.type == fourCC("hev1")) {
            info.config = p.current();
            info.configSize = p.size();
            info.hasConfig = true;
            break;
        }
    }
    return info;
}

} // namespace REELBOX
