// Reads frames through a frame-index file: each record tells where a frame lies in the media
// file, so frames of a file still being written (no movie box yet) can be read. Frame counts
// are fixed at open, and so is the video buffer, sized by the largest frame they count (up to
// 64 MiB); records are fetched on demand through a window of 409 records.
#pragma once

#include "boxes/frame_output.h"
#include "boxes/input_file.h"
#include "kix/kix_format.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace REELBOX {

struct IndexSummary
{
    int hasVideo = 0;
    int hasAudio = 0;
    char videoCode[4] = {};
    int width = 0;
    int height = 0;
    double frameRate = 0;
    int videoFrames = 0;
    char audioCode[4] = {};
    int audioFrames = 0;
};

class KixReader
{
public:
    static std::unique_ptr<KixReader> open(const char *mediaPath, const char *indexPath,
                                           IndexSummary *summary);

    // 1 when frame n of the stream was read, else 0.
    int readFrame(int streamType, int n, FrameOutput *out);
    // Whether the NAL unit lengths of the last video frame read span its sample exactly, as in
    // every sample the packager writes (a record of another file rarely does).
    bool lastVideoSampleWhole() const { return m_lastSampleWhole; }
    // The record of frame n of the stream; false when the index holds none.
    bool recordOf(int streamType, int n, kix::Record *out);
    // Number of the nearest key frame after (forward) or before frame n; -1 when none.
    int keyFrame(int n, bool forward);
    // Audio frame that plays at video frame n (n != 0); -1 when there is none.
    int audioFrameFor(int n, int64_t *videoTime, int64_t *audioTime);

private:
    using Record = kix::Record;
    // One stream's records within the current window.
    struct Span
    {
        std::vector<uint16_t> list; // window indexes, in file order
        int32_t first = 0;
        int32_t last = 0;
        // The stream's range in the last window that held it, to know where to look.
        bool seen = false;
        int32_t seenFirst = 0;
        int32_t seenLast = 0;
        uint64_t seenPos = 0;
    };
    enum Stream { kVideo = 0, kAudio = 1 };

    KixReader() = default;
    bool readHeader(IndexSummary *summary);
    bool readParameterSets(const uint8_t *head);
    bool isOnDisk(const Record &rec) const;
    size_t countFramesOnDisk(IndexSummary *summary);
    static int streamOf(uint8_t tag);
    bool loadWindow(uint64_t position);
    const Record *find(int stream, int32_t n);
    const Record *findInWindow(int stream, int32_t n) const;
    const Record &firstOf(int stream) const { return m_window[m_spans[stream].list.front()]; }
    const Record &lastOf(int stream) const { return m_window[m_spans[stream].list.back()]; }
    uint64_t positionOf(size_t windowIndex) const { return m_windowPos + windowIndex * kix::kRecordSize; }
    bool reserveVideo(size_t length);
    int readVideo(const Record &rec, FrameOutput *out);
    int readAudio(const Record &rec, FrameOutput *out);

    InputFile m_media;
    InputFile m_index;
    uint32_t m_layoutTag = 0;
    uint64_t m_recordStart = 0;
    uint64_t m_mediaSizeAtOpen = 0;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    std::vector<uint8_t> m_paramSets;
    std::unique_ptr<uint8_t[]> m_videoBuffer; // [room for the parameter sets][00 00 00 01][frame]
    size_t m_videoCapacity = 0;
    size_t m_pictureSize = 0; // width x height x 3/2, what a frame written after open may take
    std::vector<uint8_t> m_audioBuffer;
    std::vector<uint8_t> m_windowBytes;
    std::vector<Record> m_window;
    uint64_t m_windowPos = 0;
    bool m_windowLoaded = false;
    bool m_lastSampleWhole = false;
    Span m_spans[2];
};

} // namespace REELBOX
