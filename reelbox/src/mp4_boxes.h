// The parts of an MP4 box tree the unpacker uses: per track its kind, media clock, sample
// descriptions and sample tables, exactly as stored. Everything is parsed from memory with
// bounds checks; a table whose entry count outruns its box makes the parse fail.
#pragma once

#include "input_file.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

struct SampleEntry
{
    uint32_t type = 0;
    std::vector<uint8_t> payload; // bytes after the entry's 8-byte header
};

struct TimeToSample
{
    uint32_t count;
    uint32_t delta;
};

struct SampleToChunk
{
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

struct TrackBoxes
{
    enum class Kind { Unknown, Video, Audio };

    Kind kind = Kind::Unknown;
    uint32_t mediaTimescale = 0;
    uint64_t mediaDuration = 0;
    std::vector<SampleEntry> entries;
    std::vector<TimeToSample> timeToSample;
    std::vector<uint32_t> syncSamples;
    bool hasSyncTable = false;
    std::vector<SampleToChunk> sampleToChunk;
    uint32_t fixedSampleSize = 0;
    std::vector<uint32_t> sampleSizes;
    std::vector<uint64_t> chunkOffsets;
};

struct MovieBoxes
{
    bool hasVideo = false;
    bool hasAudio = false;
    TrackBoxes video; // the first video track met
    TrackBoxes audio; // the first audio track met
};

// Walks the top-level boxes of `file` (of `fileSize` bytes) and parses every movie box.
// False when a box of the movie cannot be parsed; a file without movie box gives no tracks.
bool parseMovieFile(const InputFile &file, uint64_t fileSize, MovieBoxes *movie);

// Parses the payload of one "moov" box (without its header) into `movie`.
bool parseMovieBox(const uint8_t *data, size_t size, MovieBoxes *movie);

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
