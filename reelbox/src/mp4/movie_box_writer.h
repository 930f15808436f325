// The movie box ("moov") a package ends with: movie and track headers, the sample
// descriptions and each track's sample tables, from the tracks the append path filled.
#ifndef REELBOX_MP4_MOVIE_BOX_WRITER_H
#define REELBOX_MP4_MOVIE_BOX_WRITER_H

#include "mp4/tracks.h"

#include <cstdint>
#include <vector>

namespace REELBOX {

class BoxBuilder;

// Now, in seconds since 1904 as the headers count.
uint32_t now1904();

struct MovieTimes {
    uint32_t creation;
    uint32_t modification;
};

class MovieBoxWriter
{
public:
    // Either track may be null.
    MovieBoxWriter(const VideoTrack *video, const AudioTrack *audio, MovieTimes times)
        : m_video(video), m_audio(audio), m_times(times) {}

    std::vector<uint8_t> movieBox(uint32_t nextTrackId) const;

private:
    void writeTrack(BoxBuilder &b, const Track &track, bool video) const;
    void writeVideoEntries(BoxBuilder &b, const VideoTrack &track) const;
    void writeAudioEntry(BoxBuilder &b, const AudioTrack &track) const;

    const VideoTrack *m_video;
    const AudioTrack *m_audio;
    MovieTimes m_times;
};

} // namespace REELBOX

#endif
