/*
 * Opens a finished MP4, builds a sample lookup for each track and sizes one buffer per stream;
 * reads then fill those buffers and return pointers into them. A video read loads the sample at
 * m_sampleAt and rewrites its length-prefixed NAL units as start-code units beginning at
 * m_prefixSize, right behind the Annex-B parameter sets copied at the buffer's start, so a key
 * frame lacking its own SPS is returned with the prefix in front and no extra copy. keyFrame and
 * audioFrameFor answer from the lookups' key and time tables only, and the returned data stays
 * valid only until the next read of the same stream.
 */
#include "mp4/mp4_unpacker.h"

#include "boxes/byte_reader.h"
#include "mp4/timescales.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace REELBOX {

namespace {

constexpr size_t kAudioSlack = 1024;

void copyType(uint32_t type, char out[8])
{
    // Unpacks a big-endian four-character code into text and terminates it.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(type >> (24 - 8 * i));
    out[4] = '\0';
}

uint64_t gcd(uint64_t a, uint64_t b)
{
    // Euclid's algorithm; gcd(a, 0) is a, so a zero argument never divides.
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
    return codec == VideoCodec::H264 ? type == nal::kH264Sps
                                     : type == nal::kH265Vps || type == nal::kH265Sps;
}

// Rewrites the length-prefixed NAL units of a sample as start-code units written from `out`
// on. With 4-byte lengths `out` is the sample itself and the rewrite happens in place; with
// shorter lengths `out` lies far enough before the sample for the longer start codes.
// Returns kBadLength when a length is negative or outruns the sample; `ownParameterSets`
// tells whether the sample carries an SPS (or VPS) itself.
int lengthsToStartCodes(VideoCodec codec, int lengthSize, uint8_t *out, uint8_t *sample, size_t size,
                        size_t *written, bool *ownParameterSets)
{
    *ownParameterSets = false;
    const size_t prefix = size_t(lengthSize);
    size_t pos = 0;
    size_t at = 0;
    while (pos < size) {
        // A length field cut off by the end of the sample is rejected rather than read past the
        // sample.
        if (size - pos < prefix)
            return Mp4Unpacker::kBadLength;
        uint32_t length = 0;
        for (size_t i = 0; i < prefix; ++i)
            length = length << 8 | sample[pos + i];
        // A length must fit in the bytes left behind its own field; with 4-byte fields the top bit
        // also counts as negative.
        if ((prefix == 4 && (length & 0x80000000u)) || length > size - pos - prefix)
            return Mp4Unpacker::kBadLength;
        uint8_t *unit = out + at;
        // With 4-byte lengths the payload already sits right behind the spot for the start code,
        // so only the length is overwritten. Otherwise the payload moves first, before the start
        // code can overwrite bytes not yet moved; since the gap between out and sample is at least
        // the total growth, writing never overtakes unread input.
        if (unit + 4 != sample + pos + prefix)
            std::memmove(unit + 4, sample + pos + prefix, length);
        unit[0] = 0;
        unit[1] = 0;
        unit[2] = 0;
        unit[3] = 1;
        // A zero-length unit has no header byte to inspect and gets only a start code.
        if (length > 0 && carriesParameterSets(codec, unit[4]))
            *ownParameterSets = true;
        pos += prefix + size_t(length);
        at += 4 + size_t(length);
    }
    *written = at;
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
    TrackContext context;
    context.fileSize = fileSize;
    context.movieTimescale = movie.movieTimescale;
    context.sampleSizeLimit = kSampleSizeLimit;
    context.fallbackTimescale = kVideoTimescale;
    if (movie.hasVideo && !unpacker->setUpVideo(movie.video, context, summary))
        return nullptr;
    // The same context serves both tracks; only the timescale used when a track gives none changes
    // between them.
    context.fallbackTimescale = kAudioTimescale;
    if (movie.hasAudio && !unpacker->setUpAudio(movie.audio, context, summary))
        return nullptr;
    // A file whose tracks hold no samples counts as unreadable, and its summary is cleared again.
    if (summary->videoFrames == 0 && summary->audioFrames == 0) {
        *summary = MediaSummary();
        return nullptr;
    }
    return unpacker;
}

bool Mp4Unpacker::setUpVideo(TrackBoxes &track, const TrackContext &context, MediaSummary *summary)
{
    const uint32_t timescale = track.mediaTimescale;
    // A fragmented file's movie box does not know the duration; its samples do.
    const bool fragmented = !track.runs.empty();
    if (!m_video.build(track, context))
        return false;
    const uint64_t duration = fragmented ? m_video.totalDuration() : track.mediaDuration;
    // An empty video track is not an error, but it leaves the summary's video fields at zero and
    // allocates no buffer.
    if (m_video.count() == 0)
        return true;
    if (!track.hasEntry)
        return false;
    const SampleEntry &entry = track.entry;
    const VisualEntryInfo visual = parseVisualEntry(entry);
    if (!visual.hasConfig)
        return false;
    m_codec = entry.type == fourCC("hev1") || entry.type == fourCC("hvc1") ? VideoCodec::H265
                                                                            : VideoCodec::H264;
    m_lengthSize = nalLengthSize(m_codec, visual.config, visual.configSize);
    const std::vector<uint8_t> prefix = annexBParameterSets(m_codec, visual.config, visual.configSize);
    m_prefixSize = prefix.size();
    // Lengths shorter than a start code: room for a longer prefix on each unit, at most one
    // unit per length field.
    const size_t largest = m_video.largestReadable();
    // Each unit needs at least its length field, so largest / lengthSize bounds the unit count and
    // each unit grows by 4 − lengthSize bytes; with 2-byte lengths and a 1000-byte largest sample
    // that is 500 units × 2 = 1000 bytes, with 4-byte lengths none.
    const size_t growth = size_t(4 - m_lengthSize) * (largest / size_t(m_lengthSize));
    m_sampleAt = m_prefixSize + growth;
    m_videoBuffer.resize(m_sampleAt + largest);
    std::copy(prefix.begin(), prefix.end(), m_videoBuffer.begin());

    copyType(entry.type, summary->videoType);
    summary->width = visual.width;
    summary->height = visual.height;
    summary->videoFrames = static_cast<int>(m_video.count());
    if (duration != 0 && timescale != 0) {
        // Reducing by the gcd first keeps the division exact for integral rates: 100 frames over
        // 300000 ticks at 90000 give g = 30000 and 100 × 3 / 10 = 30 fps.
        const uint64_t g = gcd(timescale, duration);
        summary->frameRate = double(m_video.count()) * double(timescale / g) / double(duration / g);
    }
    return true;
}

bool Mp4Unpacker::setUpAudio(TrackBoxes &track, const TrackContext &context, MediaSummary *summary)
{
    if (!m_audio.build(track, context))
        return false;
    if (m_audio.count() == 0)
        return true;
    // The slack leaves room past the largest sample the lookup reports.
    m_audioBuffer.resize(size_t(m_audio.largestReadable()) + kAudioSlack);
    if (track.hasEntry)
        copyType(track.entry.type, summary->audioType);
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
    // The size check keeps the sample inside the space sized at open; fewer than 4 bytes cannot
    // hold a whole unit.
    if (!m_video.locate(n, &offset, &size) || size < 4 || size > m_videoBuffer.size() - m_sampleAt)
        return kNotRead;
    uint8_t *sample = m_videoBuffer.data() + m_sampleAt;
    if (!m_file.readFullyAt(offset, sample, size))
        return kNotRead;
    bool ownParameterSets = false;
    size_t frameSize = 0;
    uint8_t *frame = m_videoBuffer.data() + m_prefixSize;
    const int walk = lengthsToStartCodes(m_codec, m_lengthSize, frame, sample, size, &frameSize,
                                         &ownParameterSets);
    if (walk != kOk)
        return walk;
    const bool key = m_video.isKey(n);
    // Key frames that bring their own SPS (or VPS) are returned without the description's prefix,
    // so parameter sets are not doubled.
    if (key && !ownParameterSets) {
        out->data = m_videoBuffer.data();
        out->size = static_cast<int>(m_prefixSize + frameSize);
    } else {
        out->data = frame;
        out->size = static_cast<int>(frameSize);
    }
    out->timestamp = m_video.timeMs(n);
    out->keyFrame = key ? 1 : 0;
    return kOk;
}

int Mp4Unpacker::readAudio(uint32_t n, FrameOutput *out)
{
    // An empty buffer means setUpAudio found no samples.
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
    if (m_video.count() == 0)
        return -2;
    if (n > m_video.count())
        return -1;
    // Frame 0 asks for the first key frame of the stream.
    if (n == 0)
        return m_video.firstKey();
    return forward ? m_video.keyAfter(n) : m_video.keyBefore(n);
}

int Mp4Unpacker::audioFrameFor(uint32_t n, int64_t *videoTime, int64_t *audioTime) const
{
    // The caller's frame number is checked here too: it indexes the video time table.
    if (n > m_video.count() || m_audio.count() == 0)
        return -1;
    const int64_t v = m_video.timeMs(n);
    // Audio times never decrease with the frame number: search the first at or after v.
    uint32_t lo = 1;
    uint32_t hi = m_audio.count() + 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (m_audio.timeMs(mid) < v)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > m_audio.count())
        return -1;
    uint32_t k = lo;
    // Without an exact match the frame just before, which is still playing at v, is chosen: with
    // audio times 0, 21 and 42 ms and v = 30, lo is 3 and k becomes 2. When the first frame
    // already starts after v it stays 1.
    if (m_audio.timeMs(k) != v && k > 1)
        --k;
    if (videoTime)
        *videoTime = v;
    if (audioTime)
        *audioTime = m_audio.timeMs(k);
    return static_cast<int>(k);
}

} // namespace REELBOX
