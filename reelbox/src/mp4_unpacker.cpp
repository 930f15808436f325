/*
 * Opens an MP4 file and serves its video and audio samples by 1-based frame number. open parses
 * the box tree, builds one SampleTable per track and sizes a reusable buffer per stream; readFrame
 * reads a sample into that buffer, and for video rewrites the NAL length fields into start codes
 * and puts the parameter sets from the sample entry in front of key frames that lack their own.
 * keyFrame and audioFrameFor answer seek and sync queries from the tables alone. A returned frame
 * points into the unpacker's buffer, so it stays valid only until the next read of the same
 * stream.
 */
#include "mp4_unpacker.h"

#include "byte_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace REELBOX {

namespace {

// Clocks of the files our writer makes, for tracks that state none.
constexpr uint32_t kVideoTimescale = 90000;
constexpr uint32_t kAudioTimescale = 8000;
constexpr size_t kAudioSlack = 1024;

void copyType(uint32_t type, char out[8])
{
    // Highest byte first, so the four characters read as the type is written.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(type >> (24 - 8 * i));
    out[4] = '\0';
}

uint64_t gcd(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A sample that carries an SPS (H.265: a VPS or an SPS) needs no parameter sets in front.
bool carriesParameterSets(VideoCodec codec, uint8_t nalHeader)
{
    const int type = nal::type(codec, nalHeader);
    // nal::type interprets the header byte per codec before it is compared.
    return codec == VideoCodec::H264 ? type == nal::kH264Sps
                                     : type == nal::kH265Vps || type == nal::kH265Sps;
}

// Replaces each 4-byte length of a sample by a start code, in place. Returns kBadLength when
// a length is negative or outruns the sample; `ownParameterSets` tells whether the sample
// carries an SPS (or VPS) itself.
int lengthsToStartCodes(VideoCodec codec, uint8_t *sample, size_t size, bool *ownParameterSets)
{
    *ownParameterSets = false;
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < 4)
            return Mp4Unpacker::kBadLength;
        // Read before the four bytes are overwritten; the header byte after them is left
        // untouched.
        const uint32_t length = loadBe32(sample + pos);
        // Lengths with the top bit set are rejected, as are units running past the sample: in a
        // 20-byte sample a length of 12 leaves 4 bytes, which must hold a length of 0.
        if ((length & 0x80000000u) || length > size - pos - 4)
            return Mp4Unpacker::kBadLength;
        sample[pos] = 0;
        sample[pos + 1] = 0;
        sample[pos + 2] = 0;
        sample[pos + 3] = 1;
        if (length > 0 && carriesParameterSets(codec, sample[pos + 4]))
            *ownParameterSets = true;
        pos += 4 + size_t(length);
    }
    return Mp4Unpacker::kOk;
}

} // namespace

std::unique_ptr<Mp4Unpacker> Mp4Unpacker::open(const char *path, MediaSummary *summary)
{
    *summary = MediaSummary();
    std::unique_ptr<Mp4Unpacker> unpacker(new Mp4Unpacker);
    uint64_t fileSize = 0;
    if (!unpacker->m_file.open(path) || !unpacker->m_file.size(&fileSize))
        return nullptr;
    MovieBoxes movie;
    if (!parseMovieFile(unpacker->m_file, fileSize, &movie))
        return nullptr;
    if (movie.hasVideo && !unpacker->setUpVideo(movie.video, fileSize, summary))
        return nullptr;
    if (movie.hasAudio && !unpacker->setUpAudio(movie.audio, fileSize, summary))
        return nullptr;
    if (summary->videoFrames == 0 && summary->audioFrames == 0) {
        *summary = MediaSummary();
        return nullptr;
    }
    return unpacker;
}

bool Mp4Unpacker::setUpVideo(TrackBoxes &track, uint64_t fileSize, MediaSummary *summary)
{
    const uint32_t timescale = track.mediaTimescale;
    const uint64_t duration = track.mediaDuration;
    if (!m_video.build(track, fileSize, kVideoTimescale))
        return false;
    if (m_video.count() == 0)
        return true;
    if (track.entries.empty())
        return false;
    const SampleEntry &entry = track.entries.front();
    const VisualEntryInfo visual = parseVisualEntry(entry);
    if (!visual.hasConfig)
        return false;
    // Only the first sample entry decides the codec; any type other than hev1 or hvc1 is treated
    // as H.264.
    m_codec = entry.type == fourCC("hev1") || entry.type == fourCC("hvc1") ? VideoCodec::H265
                                                                            : VideoCodec::H264;
    const std::vector<uint8_t> prefix = annexBParameterSets(m_codec, visual.config, visual.configSize);
    m_prefixSize = prefix.size();
    // A sample larger than the file cannot be read; it need not fit.
    const uint64_t largest = std::min<uint64_t>(m_video.largestSize(), fileSize);
    if (largest > SIZE_MAX - m_prefixSize)
        return false;
    // The buffer holds the parameter sets followed by room for the largest sample, so a key frame
    // can be returned as one contiguous block without copying.
    m_videoBuffer.resize(m_prefixSize + static_cast<size_t>(largest));
    std::copy(prefix.begin(), prefix.end(), m_videoBuffer.begin());

    copyType(entry.type, summary->videoType);
    summary->width = visual.width;
    summary->height = visual.height;
    summary->videoFrames = static_cast<int>(m_video.count());
    if (duration != 0) {
        // Reducing by the common divisor keeps both operands small before the double conversion:
        // 300 frames, timescale 90000, duration 900000 give g 90000 and 300 * 1 / 10 = 30.
        const uint64_t g = gcd(timescale, duration);
        summary->frameRate = double(m_video.count()) * double(timescale / g) / double(duration / g);
    }
    return true;
}

bool Mp4Unpacker::setUpAudio(TrackBoxes &track, uint64_t fileSize, MediaSummary *summary)
{
    if (!m_audio.build(track, fileSize, kAudioTimescale))
        return false;
    // A track with no samples is accepted but leaves the audio buffer empty, which readAudio
    // treats as no audio.
    if (m_audio.count() == 0)
        return true;
    const uint64_t largest = std::min<uint64_t>(m_audio.largestSize(), fileSize);
    if (largest > SIZE_MAX - kAudioSlack)
        return false;
    m_audioBuffer.resize(static_cast<size_t>(largest) + kAudioSlack);
    if (!track.entries.empty())
        copyType(track.entries.front().type, summary->audioType);
    summary->audioFrames = static_cast<int>(m_audio.count());
    return true;
}

int Mp4Unpacker::readFrame(int streamType, uint32_t n, FrameOutput *out)
{
    *out = FrameOutput();
    if (streamType == kVideoStream)
        return readVideo(n, out);
    if (streamType == kAudioStream)
        return readAudio(n, out);
    return kOk; // other stream types: an empty frame
}

int Mp4Unpacker::readVideo(uint32_t n, FrameOutput *out)
{
    if (m_video.count() == 0)
        return kNotRead;
    if (n > m_video.count())
        return kPastEnd;
    uint64_t offset = 0;
    uint32_t size = 0;
    // Frame 0 fails in locate; samples too short for one length field or too large for the buffer
    // are not read.
    if (!m_video.locate(n, &offset, &size) || size < 4 || size > m_videoBuffer.size() - m_prefixSize)
        return kNotRead;
    uint8_t *sample = m_videoBuffer.data() + m_prefixSize;
    if (!m_file.readFullyAt(offset, sample, size))
        return kNotRead;
    bool ownParameterSets = false;
    const int walk = lengthsToStartCodes(m_codec, sample, size, &ownParameterSets);
    if (walk != kOk)
        return walk;
    const bool key = m_video.isKey(n);
    // The prefixed block is returned only for key frames that do not carry their own parameter
    // sets.
    if (key && !ownParameterSets) {
        out->data = m_videoBuffer.data();
        out->size = static_cast<int>(m_prefixSize + size);
    } else {
        out->data = sample;
        out->size = static_cast<int>(size);
    }
    out->timestamp = m_video.timeMs(n);
    out->keyFrame = key ? 1 : 0;
    return kOk;
}

int Mp4Unpacker::readAudio(uint32_t n, FrameOutput *out)
{
    if (m_audioBuffer.empty())
        return kNotRead;
    if (n > m_audio.count())
        return kPastEnd;
    uint64_t offset = 0;
    uint32_t size = 0;
    if (!m_audio.locate(n, &offset, &size) || size == 0 || size > m_audioBuffer.size())
        return kNotRead;
    if (!m_file.readFullyAt(offset, m_audioBuffer.data(), size))
        return kNotRead;
    out->data = m_audioBuffer.data();
    out->size = static_cast<int>(size);
    out->timestamp = m_audio.timeMs(n);
    return kOk;
}

int Mp4Unpacker::keyFrame(uint32_t n, bool forward) const
{
    // -2 means no video; -1 means no key frame matches.
    if (m_video.count() == 0)
        return -2;
    const std::vector<uint32_t> &keys = m_video.keySamples();
    if (n > m_video.count() || keys.empty())
        return -1;
    if (n == 0)
        return static_cast<int>(keys.front());
    // Forward gives the first key strictly after n, backward the last strictly before: with keys
    // 1, 31, 61 and n 31, forward gives 61 and backward 1.
    if (forward) {
        auto next = std::upper_bound(keys.begin(), keys.end(), n);
        return next == keys.end() ? -1 : static_cast<int>(*next);
    }
    auto atOrAfter = std::lower_bound(keys.begin(), keys.end(), n);
    if (atOrAfter == keys.end())
        return static_cast<int>(keys.back());
    if (atOrAfter == keys.begin())
        return -1;
    return static_cast<int>(*(atOrAfter - 1));
}

int Mp4Unpacker::audioFrameFor(uint32_t n, int64_t *videoTime, int64_t *audioTime) const
{
    // The caller's frame number is checked here too: it indexes the video time table.
    if (n > m_video.count() || m_audio.count() == 0)
        return -1;
    const uint64_t v = static_cast<uint64_t>(m_video.timeMs(n));
    // Audio times never decrease with the frame number: search the first at or after v.
    uint32_t lo = 1;
    uint32_t hi = m_audio.count() + 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (static_cast<uint64_t>(m_audio.timeMs(mid)) < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Every audio sample starts before the video time.
    if (lo > m_audio.count())
        return -1;
    uint32_t k = lo;
    // When no sample starts exactly at v, the one before is the sample playing at v: audio starts
    // 0, 128, 256 and v 200 give sample 2.
    if (static_cast<uint64_t>(m_audio.timeMs(k)) != v && k > 1)
        --k;
    if (videoTime)
        *videoTime = static_cast<int64_t>(v);
    if (audioTime)
        *audioTime = m_audio.timeMs(k);
    return static_cast<int>(k);
}

} // namespace REELBOX
