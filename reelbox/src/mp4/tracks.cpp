/*
 * Builds the packager's tracks: a lookup into a three-entry audio codec table, video tracks whose
 * clock, default delta and timeline come from the frame rate, and audio tracks with the codec's
 * fixed sample size and the Implicit sync mode.
 */
#include "mp4/tracks.h"

namespace REELBOX {

namespace {

constexpr uint32_t kAudioDefaultDelta = 160;

const AudioCodecInfo kAudioCodecs[] = {
    {"samr", 42, 320},
    {"alaw", 320, 320},
    {"ulaw", 320, 320},
};

} // namespace

const AudioCodecInfo *audioCodecInfo(int index)
{
    // Index 0 gives "samr", 1 "alaw", 2 "ulaw"; anything negative or from 3 up gives null.
    return index >= 0 && index < 3 ? &kAudioCodecs[index] : nullptr;
}

// At 25 fps the default delta is 90000 / 25 = 3600 units, the timeline's nominal gap 1000 / 25 =
// 40 ms, and its units per ms 90000 / 1000 = 90.
VideoTrack::VideoTrack(uint32_t id, const RB_VideoParams &params, VideoCodec codec)
    : Track(id, kVideoTimescale, uint32_t(kVideoTimescale / params.frameRate), 0,
            SampleTableBuilder::Sync::Listed),
      width(params.width), height(params.height), codec(codec), descriptions(codec),
      timeline(tables, int64_t(1000 / params.frameRate), kVideoTimescale / 1000),
      streamSets(codec)
{
}

AudioTrack::AudioTrack(uint32_t id, const AudioCodecInfo &info)
    : Track(id, kAudioTimescale, kAudioDefaultDelta, info.fixedSampleSize,
            SampleTableBuilder::Sync::Implicit),
      info(info)
{
}

} // namespace REELBOX
