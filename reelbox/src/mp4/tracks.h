// The tracks a package writes: clocks, sample tables and what their sample descriptions need.
// The append path fills them frame by frame; the movie-box writer turns them into "trak"s.
#ifndef REELBOX_MP4_TRACKS_H
#define REELBOX_MP4_TRACKS_H

#include "boxes/decoder_config.h"
#include "boxes/sample_tables.h"
#include "codec/nal_units.h"
#include "mp4/stream_parameter_sets.h"
#include "mp4/timescales.h"
#include "mp4/video_timeline.h"
#include "reelbox.h"

#include <cstdint>

namespace REELBOX {

struct AudioCodecInfo {
    char sampleEntry[5];
    uint32_t fixedSampleSize;
    uint32_t unused;
};

// The three audio codecs, by the index in bits 0-7 of RB_CodecType; null above the table.
const AudioCodecInfo *audioCodecInfo(int index);

struct Track {
    Track(uint32_t id, uint32_t timescale, uint32_t defaultDelta, uint32_t fixedSize,
          SampleTableBuilder::Sync sync)
        : id(id), timescale(timescale), tables(defaultDelta, fixedSize, sync) {}
    uint32_t id;
    uint32_t timescale;
    SampleTableBuilder tables;
};

struct VideoTrack : Track {
    VideoTrack(uint32_t id, const RB_VideoParams &params, VideoCodec codec);
    int width;
    int height;
    VideoCodec codec;
    VideoDescriptions descriptions;
    VideoTimeline timeline;
    // The parameter sets of the stream, and whether they left the sample description's:
    // from then on samples carry them (the H.264 entry becomes "avc3", which allows that).
    StreamParameterSets streamSets;
    bool inBandParameterSets = false;
};

struct AudioTrack : Track {
    AudioTrack(uint32_t id, const AudioCodecInfo &info);
    const AudioCodecInfo &info;
};

} // namespace REELBOX

#endif
