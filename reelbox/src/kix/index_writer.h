// Writes the frame-index (kix) file beside an MP4: a header with the stream parameters and
// the ParamSetBlock, then one 1000-byte block per 25 frames of a stream.
#ifndef REELBOX_INDEX_WRITER_H
#define REELBOX_INDEX_WRITER_H

#include "kix/kix_format.h"
#include "boxes/output_file.h"

#include <cstddef>
#include <cstdint>

namespace REELBOX {

struct IndexHeader {
    bool hasVideo = false;
    bool hasAudio = false;
    char audioCode[4] = {};
    char videoCode[4] = {};
    float frameRate = 0;
    int width = 0;
    int height = 0;
    // The ParamSetBlock known at open (null when the parameter sets come with the stream).
    const uint8_t *paramSets = nullptr;
    size_t paramSetsLength = 0;
};

class IndexWriter
{
public:
    enum Stream { Video = 0, Audio = 1 };

    // Creates the file and writes its header; false (and no file open) when the file cannot
    // be created or its header not written.
    bool open(const char *path, const IndexHeader &header);

    // Writes the ParamSetBlock collected from the stream into the header (the length stays
    // 0 if the block cannot be written). An index that cannot return to its end is closed.
    void writeParamSets(const uint8_t *block, size_t length);

    // The record the next frame of `stream` fills (its number is preset).
    kix::Record &pending(Stream stream)
    {
        Ring &ring = m_rings[stream];
        ring.pending = kix::Record{};
        ring.pending.stream = stream == Video ? kix::kStreamVideo : kix::kStreamAudio;
        ring.pending.number = ring.count + 1;
        return ring.pending;
    }
    // Whether committing the pending record of `stream` completes a block.
    bool completesBlock(Stream stream) const
    {
        return m_file.isOpen() && m_rings[stream].count % kix::kRecordsPerBlock == kix::kRecordsPerBlock - 1;
    }
    // The pending record is complete; every 25th one completes the stream's block, which is
    // held until writeHeld(): the frames it lists must reach the media file's disk first. A
    // stream's block still held when the next one completes is written first.
    void commit(Stream stream);
    bool holds(Stream stream) const { return m_rings[stream].held; }
    bool holdsAny() const { return m_rings[Video].held || m_rings[Audio].held; }
    // Sends the held blocks to the file in the order they were completed.
    void writeHeld();

    void close() { m_file.close(); }

private:
    struct Ring {
        uint8_t block[kix::kBlockSize] = {};
        uint8_t complete[kix::kBlockSize] = {}; // the block held, while `held`
        kix::Record pending;
        int32_t count = 0;
        bool held = false;
        uint64_t completedAs = 0; // completion order among the streams' blocks
    };

    OutputFile m_file;
    Ring m_rings[2];
    uint64_t m_completed = 0;
};

} // namespace REELBOX

#endif
