// The packager's append path: writes a progressive MP4 file (ftyp, a growing mdat, moov at
// close) from Annex-B video access units and raw audio frames, and feeds the frame-index
// writer. The movie box itself is movie_box_writer.h's.
#ifndef REELBOX_MP4_WRITER_H
#define REELBOX_MP4_WRITER_H

#include "boxes/output_file.h"
#include "codec/nal_units.h"
#include "kix/index_writer.h"
#include "mp4/tracks.h"
#include "reelbox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace REELBOX {

class Mp4Writer
{
public:
    struct Settings {
        const RB_VideoParams *video = nullptr;
        bool hasVideo = false;
        bool hasAudio = false;
        const char *mp4Path = nullptr;
        const char *indexPath = nullptr;
        RB_CodecType codecs = 0;
    };

    // Creates the files and writes the headers; null when the arguments are outside the
    // codec tables, or memory or the MP4 file cannot be obtained. Throws nothing.
    static std::unique_ptr<Mp4Writer> create(const Settings &settings) noexcept;
    ~Mp4Writer();

    // Full: refused only because the media data would pass its limit (a new file would take
    // the frame).
    enum Result { Refused = 0, Stored = 1, Full = 2 };
    // Throws nothing.
    Result append(RB_PackFrame &frame) noexcept;
    // Completes the media data, writes the movie box and closes both files; false when the
    // MP4 file could not be completed.
    bool close() noexcept;

    // The largest media-data box an MP4 with 32-bit sizes and offsets can hold.
    static constexpr uint64_t kMaxMediaDataSize = 0xFFFFFFFFull;
    // Lowers that limit, so tests reach it without writing 4 GiB.
    void setMediaDataLimit(uint64_t limit) { m_mediaDataLimit = limit; }

private:
    struct Timing {
        uint32_t duration; // media timescale units
        int64_t indexTimestamp;
    };

    Mp4Writer() = default;
    bool open(const Settings &settings);
    void openIndex(const Settings &settings);

    int appendVideo(RB_PackFrame &frame);
    int appendAudio(RB_PackFrame &frame);
    static Timing nextTiming(int64_t timestamp, int64_t defaultGap, int unitsPerMs,
                             int64_t &previous, int64_t &accumulator);
    kix::Record &startRecord(IndexWriter::Stream stream, const Timing &timing);
    void commitRecord(IndexWriter::Stream stream);
    void findUnits(const uint8_t *data, size_t size);
    int unitType(const uint8_t *data, size_t unit) const;
    bool inSample(const uint8_t *data, size_t unit) const;
    int takeParameterSetFrame(const uint8_t *data);
    static uint64_t kind(int type) { return uint64_t(1) << type; } // NAL types are below 64
    static uint64_t missingAtOpen(const RB_VideoParams &v, VideoCodec codec);
    void collectParameterSets(const uint8_t *data, bool key);
    void collectParameterSet(const uint8_t *nal, size_t size);
    bool isVps(uint8_t header) const;
    bool followParameterSets(const uint8_t *data, size_t end, bool key);
    size_t parameterSetPosition(const uint8_t *data) const;
    size_t samplePieces(const uint8_t *data, bool withParameterSets);
    bool writeVideoSample(uint8_t *data, bool key, bool withParameterSets, uint32_t *sampleSize);
    bool writableInPlace(const uint8_t *data, size_t first) const;
    bool writeInPlace(uint8_t *data, size_t first);
    bool writePieces();
    static constexpr size_t kMaxUnitsInPlace = 16;
    // Writes a sample of `size` bytes through `write` and records it in the track's tables.
    template <typename WriteFn>
    bool storeSample(Track &track, uint32_t size, bool key, uint32_t descriptionIndex,
                     WriteFn write);
    bool fitsMediaData(uint64_t size) const;

    OutputFile m_file;
    IndexWriter m_index;
    std::unique_ptr<VideoTrack> m_video;
    std::unique_ptr<AudioTrack> m_audio;
    uint64_t m_writeOffset = 0;
    uint64_t m_mediaDataLimit = kMaxMediaDataSize;
    bool m_full = false; // the frame being appended met the limit
    uint32_t m_creationTime = 0;
    uint32_t m_modificationTime = 0;
    uint32_t m_nextTrackId = 1;
    float m_frameRate = 0;
    int64_t m_defaultVideoGap = 0;
    // The kinds of parameter sets (bits by NAL unit type) missing at open, taken from the
    // stream into the sample description until the first key frame, and after it each
    // kind until one comes; and the kinds taken so far.
    uint64_t m_missing = 0;
    uint64_t m_collected = 0;
    bool m_firstKeyPending = true;
    int64_t m_previousVideo = 0;
    int64_t m_previousAudio = 0;
    int64_t m_videoClock = 0;
    int64_t m_audioClock = 0;
    uint8_t m_paramSets[1024] = {};
    size_t m_paramSetsLength = 0;
    // The NAL units of the frame being appended, and the first one with picture data.
    std::vector<NalSpan> m_units;
    size_t m_firstSlice = 0;
    // The NAL units of the sample being written, in order.
    struct Piece {
        const uint8_t *data;
        size_t size;
    };
    std::vector<Piece> m_pieces;
    // The stream's parameter sets changed since a sample last carried them.
    bool m_parameterSetsPending = false;
};

} // namespace REELBOX

#endif
