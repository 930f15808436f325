// Reads a finished MP4 file, plain or fragmented, frame by frame: video as Annex-B access
// units (key frames behind the parameter sets of the sample description), audio as stored,
// each with its presentation time. All tables are derived at open; reads only fill the two
// frame buffers sized then.
#pragma once

#include "boxes/decoder_config.h"
#include "boxes/frame_output.h"
#include "boxes/input_file.h"
#include "mp4/sample_lookup.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace REELBOX {

struct MediaSummary
{
    char videoType[8] = {};
    int width = 0;
    int height = 0;
    int videoFrames = 0;
    double frameRate = 0;
    char audioType[8] = {};
    int audioFrames = 0;
};

class Mp4Unpacker
{
public:
    enum Result { kOk = 1, kNotRead = 0, kBadLength = -12, kPastEnd = -13 };

    // Null when the file cannot be opened or parsed, or holds neither video nor audio frames.
    static std::unique_ptr<Mp4Unpacker> open(const char *path, MediaSummary *summary);

    // Frame n (1-based, n > 0) of a stream; one of Result.
    int readFrame(int streamType, uint32_t n, FrameOutput *out);
    // Nearest key frame before (or after) frame n; -1 when there is none, -2 without video.
    int keyFrame(uint32_t n, bool forward) const;
    // Audio frame that plays at video frame n (n > 0); -1 when there is none.
    int audioFrameFor(uint32_t n, int64_t *videoTime, int64_t *audioTime) const;

private:
    Mp4Unpacker() = default;
    bool setUpVideo(TrackBoxes &track, const TrackContext &context, MediaSummary *summary);
    bool setUpAudio(TrackBoxes &track, const TrackContext &context, MediaSummary *summary);
    int readVideo(uint32_t n, FrameOutput *out);
    int readAudio(uint32_t n, FrameOutput *out);

    InputFile m_file;
    VideoCodec m_codec = VideoCodec::H264;
    SampleLookup m_video;
    SampleLookup m_audio;
    int m_lengthSize = 4; // bytes of each NAL unit's length in the samples
    size_t m_prefixSize = 0;
    // [parameter-set prefix][room for start codes longer than the lengths][sample]
    std::vector<uint8_t> m_videoBuffer;
    size_t m_sampleAt = 0;
    std::vector<uint8_t> m_audioBuffer;
};

} // namespace REELBOX
