// The parts of an MP4 box tree the unpacker uses: per track its kind, clocks, edit list,
// sample description and sample tables, and the track runs of movie fragments, exactly as
// stored. Container boxes are walked in the file itself; only the leaf boxes read here are
// loaded, each bounded by its own size, so a box's claimed size costs nothing. A table whose
// entry count outruns its box makes the parse fail.
#pragma once

#include "boxes/input_file.h"
#include "boxes/sample_tables.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

struct SampleEntry
{
    uint32_t type = 0;
    std::vector<uint8_t> payload; // bytes after the entry's 8-byte header
};

// What the edit list says about presentation: empty edits before the first media edit delay
// the track (movie clock); the first media edit starts at `mediaTime` (media clock).
struct EditShift
{
    uint64_t delay = 0;
    int64_t mediaTime = 0;
};

// The sample defaults of "trex" (per track) and "tfhd" (per track fragment).
struct SampleDefaults
{
    uint32_t duration = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// One "trun" of a track fragment, with its place in the file resolved. The per-sample lists
// are empty when the run leaves that field to the defaults.
struct TrackRun
{
    uint64_t dataOffset = 0;       // file position of the run's first sample
    bool hasDecodeTime = false;    // "tfdt" of its fragment, for the first run of a fragment
    uint64_t decodeTime = 0;
    uint32_t count = 0;
    SampleDefaults defaults;
    bool hasFirstFlags = false;
    uint32_t firstFlags = 0;
    std::vector<uint32_t> durations;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> flags;
    std::vector<int32_t> compositionOffsets;

    uint32_t flagsOf(uint32_t i) const;
};

struct TrackBoxes
{
    enum class Kind { Unknown, Video, Audio };

    Kind kind = Kind::Unknown;
    uint32_t trackId = 0;
    uint32_t mediaTimescale = 0;
    uint64_t mediaDuration = 0;
    bool hasEdits = false;
    EditShift edits;
    bool hasEntry = false;
    SampleEntry entry; // the first sample description
    std::vector<TimeToSample> timeToSample;
    std::vector<CompositionOffset> compositionOffsets;
    std::vector<uint32_t> syncSamples;
    bool hasSyncTable = false;
    std::vector<SampleToChunk> sampleToChunk;
    uint32_t fixedSampleSize = 0;
    std::vector<uint32_t> sampleSizes;
    std::vector<uint64_t> chunkOffsets;
    SampleDefaults fragmentDefaults; // "trex"
    std::vector<TrackRun> runs;      // movie fragments, in file order
};

struct MovieBoxes
{
    uint32_t movieTimescale = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    TrackBoxes video; // the first video track met
    TrackBoxes audio; // the first audio track met
};

// Walks the top-level boxes of `file` (of `fileSize` bytes): the movie box, then the movie
// fragments, whose runs join the tracks they name. False when a box of the movie cannot be
// parsed; a file without movie box gives no tracks.
bool parseMovieFile(const InputFile &file, uint64_t fileSize, MovieBoxes *movie);

// Sample-entry fields by the layouts of visual and audio sample entries.
struct VisualEntryInfo
{
    int width = 0;
    int height = 0;
    const uint8_t *config = nullptr; // payload of the first avcC/hvcC child, if any
    size_t configSize = 0;
    bool hasConfig = false;
};
VisualEntryInfo parseVisualEntry(const SampleEntry &entry);

} // namespace REELBOX
