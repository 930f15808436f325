#include "kix/kix_reader.h"

#include "boxes/byte_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace REELBOX {

using namespace kix;

namespace {

constexpr size_t kAudioBufferSize = 1024;
// Largest picture side the reader sizes a video buffer for.
constexpr int kMaxPictureSide = 16384;
// The collection buffer of the writer bounds every ParamSetBlock.
constexpr size_t kCollectedParamSetLimit = 1024;

const uint8_t kStartCode[4] = {0, 0, 0, 1};

int32_t readBeInt(const uint8_t *p)
{
    return static_cast<int32_t>(loadBe32(p));
}

bool isCode(const uint8_t *p, const char (&code)[5])
{
    return std::memcmp(p, code, 4) == 0;
}

} // namespace

std::unique_ptr<KixReader> KixReader::open(const char *mediaPath, const char *indexPath,
                                           IndexSummary *summary)
{
    *summary = IndexSummary();
    std::unique_ptr<KixReader> reader(new KixReader);
    if (!reader->m_media.open(mediaPath) || !reader->m_index.open(indexPath))
        return nullptr;
    if (!reader->m_media.size(&reader->m_mediaSizeAtOpen) || !reader->readHeader(summary)) {
        *summary = IndexSummary();
        return nullptr;
    }
    reader->m_windowBytes.resize(kWindowSize);
    reader->m_window.reserve(kWindowRecords);
    for (Span &span : reader->m_spans)
        span.list.reserve(kWindowRecords);
    const size_t largest = reader->countFramesOnDisk(summary);
    // Every frame counted now fits the buffer; so does a picture-sized one written later, as
    // far as the media file could hold it at open (a header's picture size alone allocates
    // nothing that the file could not fill).
    const size_t pictureSize = size_t(std::min<uint64_t>(reader->m_pictureSize, reader->m_mediaSizeAtOpen));
    if (reader->m_hasVideo && !reader->reserveVideo(std::max(largest, pictureSize))) {
        *summary = IndexSummary();
        return nullptr;
    }
    return reader;
}

bool KixReader::readHeader(IndexSummary *summary)
{
    uint8_t head[32] = {};
    if (!m_index.readFullyAt(0, head, 8))
        return false;
    int32_t fps10 = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
    const uint8_t *audioCode = nullptr;
    const uint8_t *videoCode = nullptr;
    if (head[2] != 0) {
        if (!m_index.readFullyAt(8, head + 8, 24))
            return false;
        m_layoutTag = loadBe32(head);
        m_recordStart = kRecordStart;
        flags = loadBe32(head + 4);
        audioCode = head + 8;
        videoCode = head + 12;
        fps10 = readBeInt(head + 16);
        width = readBeInt(head + 20);
        height = readBeInt(head + 24);
    } else {
        if (!m_index.readFullyAt(8, head + 8, 20))
            return false;
        flags = loadBe32(head);
        if (!isCode(head + 8, "avc1")) {
            m_layoutTag = 0;
            m_recordStart = kRecordStartTag0;
            fps10 = readBeInt(head + 4);
            width = readBeInt(head + 8);
            height = readBeInt(head + 12);
        } else {
            m_layoutTag = 0x1010;
            m_recordStart = kRecordStartTag1010;
            audioCode = head + 4;
            videoCode = head + 8;
            fps10 = readBeInt(head + 12);
            width = readBeInt(head + 16);
            height = readBeInt(head + 20);
        }
    }
    m_hasVideo = flags & 1;
    m_hasAudio = (flags >> 16) & 1;
    if (videoCode)
        std::memcpy(summary->videoCode, videoCode, 4);
    if (audioCode)
        std::memcpy(summary->audioCode, audioCode, 4);

    if (m_hasVideo) {
        if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
            return false;
        if (!readParameterSets(head))
            return false;
        summary->width = width;
        summary->height = height;
        summary->frameRate = fps10 * 0.1;
        m_pictureSize = size_t(width) * size_t(height) / 2 * 3;
    }
    if (m_hasAudio) {
        if (!m_hasVideo)
            return false;
        m_audioBuffer.assign(kAudioBufferSize, 0);
    }
    summary->hasVideo = m_hasVideo ? 1 : 0;
    summary->hasAudio = m_hasAudio ? 1 : 0;
    return true;
}

bool KixReader::readParameterSets(const uint8_t *head)
{
    if (m_layoutTag == 0) {
        // The earliest layout keeps the SPS and the PPS bare, each with its own length.
        const int32_t spsLength = readBeInt(head + 16);
        const int32_t ppsLength = readBeInt(head + 20);
        if (spsLength < 0 || ppsLength < 0
            || size_t(spsLength) + size_t(ppsLength) + 8 > kCollectedParamSetLimit)
            return false;
        std::vector<uint8_t> bare(size_t(spsLength) + size_t(ppsLength));
        if (!m_index.readFullyAt(24, bare.data(), bare.size()))
            return false;
        const int32_t lengths[2] = {spsLength, ppsLength};
        size_t at = 0;
        for (int32_t length : lengths) {
            if (length == 0)
                continue;
            m_paramSets.insert(m_paramSets.end(), kStartCode, kStartCode + 4);
            m_paramSets.insert(m_paramSets.end(), bare.begin() + std::ptrdiff_t(at),
                               bare.begin() + std::ptrdiff_t(at + size_t(length)));
            at += size_t(length);
        }
        return true;
    }
    const bool current = m_layoutTag != 0x1010;
    const int32_t length = readBeInt(head + (current ? 28 : 24));
    const uint64_t blockStart = current ? 32 : 28;
    // The block must end before the records start (and fit the collection buffer).
    if (length < 0 || size_t(length) > kCollectedParamSetLimit
        || blockStart + uint64_t(length) > (current ? m_recordStart : kCollectedParamSetLimit))
        return false;
    m_paramSets.resize(size_t(length));
    return m_index.readFullyAt(blockStart, m_paramSets.data(), m_paramSets.size());
}

// Sets the counts and returns the largest video frame on disk within the size limit: all
// records are visited, so per-frame reads of counted frames allocate nothing.
size_t KixReader::countFramesOnDisk(IndexSummary *summary)
{
    uint64_t indexSize = 0;
    if (!m_index.size(&indexSize) || indexSize <= m_recordStart)
        indexSize = m_recordStart;
    bool needVideo = m_hasVideo;
    bool needAudio = m_hasAudio;
    bool metAudio = false;
    size_t largest = 0;
    uint64_t records = (indexSize - m_recordStart) / kRecordSize;
    while (records > 0) {
        const uint64_t chunk = std::min<uint64_t>(records, kWindowRecords);
        const uint64_t first = records - chunk;
        const size_t bytes = size_t(chunk) * kRecordSize;
        if (!m_index.readFullyAt(m_recordStart + first * kRecordSize, m_windowBytes.data(), bytes))
            break;
        for (size_t i = size_t(chunk); i-- > 0;) {
            const Record rec = decodeRecord(m_windowBytes.data() + i * kRecordSize);
            if (rec.stream == kStreamVideo && m_hasVideo && isOnDisk(rec)
                && uint64_t(rec.size) <= uint64_t(kSampleSizeLimit) + 4)
                largest = std::max(largest, size_t(std::max<int64_t>(rec.size - 4, 0)));
            if (rec.stream == kStreamVideo && needVideo && rec.number != 0 && isOnDisk(rec)) {
                summary->videoFrames = rec.number;
                needVideo = false;
            } else if (rec.stream == kStreamAudio) {
                metAudio = true;
                if (needAudio && isOnDisk(rec)) {
                    summary->audioFrames = rec.number;
                    needAudio = false;
                }
            }
        }
        records = first;
    }
    if (m_hasAudio && !metAudio) {
        summary->hasAudio = 0;
        std::memset(summary->audioCode, 0, 4);
    }
    if (!m_hasAudio)
        std::memset(summary->audioCode, 0, 4);
    return largest;
}

// A frame counts as on disk when all of its bytes are: a record whose frame is still partly
// in the writer's buffer would otherwise be counted and then read short.
bool KixReader::isOnDisk(const Record &rec) const
{
    const uint64_t s = m_mediaSizeAtOpen;
    return s >= 4 && rec.offset >= 0 && uint64_t(rec.offset) <= s - 4 && rec.size >= 0
        && uint64_t(rec.size) <= s - uint64_t(rec.offset);
}

int KixReader::streamOf(uint8_t tag)
{
    return tag == kStreamVideo ? kVideo : tag == kStreamAudio ? kAudio : -1;
}

bool KixReader::loadWindow(uint64_t position)
{
    const long long got = m_index.readAt(position, m_windowBytes.data(), kWindowSize);
    if (got < 0) {
        std::printf("fseek return nor 0 return\n");
        return false;
    }
    const size_t count = size_t(got) / kRecordSize; // a record still being written is left out
    if (count == 0)
        return false;
    m_window.clear();
    for (Span &span : m_spans)
        span.list.clear();
    for (size_t i = 0; i < count; ++i) {
        m_window.push_back(decodeRecord(m_windowBytes.data() + i * kRecordSize));
        const int stream = streamOf(m_window.back().stream);
        if (stream >= 0)
            m_spans[stream].list.push_back(static_cast<uint16_t>(i));
    }
    for (Span &span : m_spans) {
        if (span.list.empty())
            continue;
        span.first = m_window[span.list.front()].number;
        span.last = m_window[span.list.back()].number;
        span.seen = true;
        span.seenFirst = span.first;
        span.seenLast = span.last;
        span.seenPos = position;
    }
    m_windowPos = position;
    m_windowLoaded = true;
    return true;
}

const KixReader::Record *KixReader::findInWindow(int stream, int32_t n) const
{
    const Span &span = m_spans[stream];
    if (span.list.empty() || n < span.first || n > span.last)
        return nullptr;
    const uint64_t k = uint64_t(int64_t(n) - span.first);
    if (k < span.list.size() && m_window[span.list[k]].number == n)
        return &m_window[span.list[k]];
    // Numbers that do not run consecutively: look the record up by number.
    for (uint16_t i : span.list) {
        if (m_window[i].number == n)
            return &m_window[i];
    }
    return nullptr;
}

const KixReader::Record *KixReader::find(int stream, int32_t n)
{
    if (!m_windowLoaded && !loadWindow(m_recordStart))
        return nullptr;
    int lastDirection = 0;
    int reversals = 0;
    for (;;) {
        const Span &span = m_spans[stream];
        const bool inRange = !span.list.empty() && n >= span.first && n <= span.last;
        if (inRange)
            return findInWindow(stream, n);
        // Every step moves the window strictly one way, and the way may turn only once, so
        // a look-up ends even in an index whose numbers run in no order.
        int direction = 0;
        uint64_t target = 0;
        if (!span.list.empty()) {
            const bool below = n < span.first;
            direction = below ? -1 : 1;
            target = below ? positionOf(span.list.front()) : positionOf(span.list.back()) + kRecordSize;
            if (below)
                target = target > m_recordStart + kWindowSize ? target - kWindowSize : m_recordStart;
        } else {
            // Absent here: look back towards the last window that held the stream when n lies
            // on that side of it.
            const bool below = span.seen
                && (span.seenPos < m_windowPos ? n <= span.seenLast : n < span.seenFirst);
            direction = below ? -1 : 1;
            target = below ? (m_windowPos > m_recordStart + kWindowSize ? m_windowPos - kWindowSize
                                                                          : m_recordStart)
                           : m_windowPos + m_window.size() * kRecordSize;
        }
        if (direction < 0 && m_windowPos <= m_recordStart)
            return nullptr;
        if (lastDirection != 0 && direction != lastDirection && ++reversals > 1)
            return nullptr;
        lastDirection = direction;
        if (!loadWindow(target))
            return nullptr;
    }
}

int KixReader::readFrame(int streamType, int n, FrameOutput *out)
{
    *out = FrameOutput();
    if (n == 0)
        return 0;
    if (streamType == kVideoStream && m_videoBuffer) {
        const Record *rec = find(kVideo, n);
        return rec ? readVideo(*rec, out) : 0;
    }
    if (streamType == kAudioStream && !m_audioBuffer.empty()) {
        const Record *rec = find(kAudio, n);
        return rec ? readAudio(*rec, out) : 0;
    }
    return 0;
}

bool KixReader::recordOf(int streamType, int n, Record *out)
{
    const int stream = streamType == kVideoStream ? kVideo : streamType == kAudioStream ? kAudio : -1;
    const Record *rec = stream >= 0 && n > 0 ? find(stream, n) : nullptr;
    if (rec)
        *out = *rec;
    return rec != nullptr;
}

// Room for a frame of `length` bytes. The buffer grows only for files that grew since open
// (frames counted at open fit the buffer sized then), and at least doubles when it does.
bool KixReader::reserveVideo(size_t length)
{
    if (m_videoBuffer && length <= m_videoCapacity)
        return true;
    const size_t capacity = m_videoBuffer ? std::min<size_t>(kSampleSizeLimit, std::max(length, 2 * m_videoCapacity))
                                          : length;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[m_paramSets.size() + 4 + capacity]);
    if (!buffer)
        return false;
    std::memcpy(buffer.get() + m_paramSets.size(), kStartCode, 4);
    m_videoBuffer = std::move(buffer);
    m_videoCapacity = capacity;
    return true;
}

int KixReader::readVideo(const Record &rec, FrameOutput *out)
{
    // The record's size includes the sample's 4-byte length; a frame above the size limit is
    // refused rather than cut.
    if (rec.size <= 4 || uint64_t(rec.size - 4) > kSampleSizeLimit || rec.offset < 0
        || rec.offset > INT64_MAX - 4 || !reserveVideo(size_t(rec.size - 4)))
        return 0;
    const size_t length = size_t(rec.size - 4);
    const size_t prefix = m_paramSets.size();
    uint8_t *buffer = m_videoBuffer.get();
    uint8_t *data = buffer + prefix + 4;
    // The sample with its lengths, one per NAL unit; each becomes a start code.
    if (!m_media.readFullyAt(uint64_t(rec.offset), data - 4, length + 4))
        return 0;
    size_t pos = 0;
    while (pos + 4 <= length + 4) {
        const uint32_t unit = loadBe32(data - 4 + pos);
        std::memcpy(data - 4 + pos, kStartCode, 4);
        if (unit > length - pos)
            break; // not a length: the rest stays as it is
        pos += 4 + unit;
    }
    m_lastSampleWhole = pos == length + 4;
    // The record says whether the frame is a key frame: the sample may open with a delimiter
    // or SEI in front of the picture, so its first unit does not tell. A sample that carries
    // the parameter sets in force (they changed since the header's) needs no others.
    if (rec.key && !(rec.flags & kRecordParameterSets)) {
        // An index without a parameter-set block has nothing to put in front.
        if (prefix > 0)
            std::memcpy(buffer, m_paramSets.data(), prefix);
        out->data = buffer;
        out->size = static_cast<int>(length + prefix + 4);
    } else {
        out->data = buffer + prefix;
        out->size = static_cast<int>(length + 4);
    }
    out->keyFrame = rec.key ? 1 : 0;
    out->timestamp = rec.timestamp;
    return 1;
}

int KixReader::readAudio(const Record &rec, FrameOutput *out)
{
    if (rec.size <= 0 || uint64_t(rec.size) > m_audioBuffer.size() || rec.offset < 0)
        return 0;
    const size_t length = size_t(rec.size);
    if (!m_media.readFullyAt(uint64_t(rec.offset), m_audioBuffer.data(), length))
        return 0;
    out->data = m_audioBuffer.data();
    out->size = static_cast<int>(length);
    out->timestamp = rec.timestamp;
    return 1;
}

int KixReader::keyFrame(int n, bool forward)
{
    if (!m_videoBuffer)
        return -1;
    if (n == 0)
        forward = true;
    const int step = forward ? 1 : -1;
    for (int64_t k = int64_t(n) + step; k >= 1 && k <= INT_MAX; k += step) {
        const Record *rec = find(kVideo, static_cast<int32_t>(k));
        if (!rec)
            return -1;
        if (rec->key)
            return static_cast<int>(k);
    }
    return -1;
}

int KixReader::audioFrameFor(int n, int64_t *videoTime, int64_t *audioTime)
{
    if (n == 0)
        return -2;
    if (!m_videoBuffer)
        return -1;
    const Record *video = find(kVideo, n);
    if (!video)
        return -1;
    const int64_t v = video->timestamp;
    if (videoTime)
        *videoTime = v;
    if (m_audioBuffer.empty())
        return -1;
    if (m_spans[kAudio].list.empty() && !find(kAudio, 1))
        return -1;
    // Walk the audio windows towards v; the walk ends when it would turn back, with the
    // record on the near side of v.
    int direction = 0;
    for (;;) {
        const Span &span = m_spans[kAudio];
        const Record first = firstOf(kAudio);
        const Record last = lastOf(kAudio);
        const uint64_t position = m_windowPos;
        const Record *answer = nullptr;
        if (v < first.timestamp) {
            if (first.number <= 1)
                return -1;
            if (direction > 0) {
                answer = find(kAudio, first.number - 1);
            } else {
                direction = -1;
                const int64_t target = std::max<int64_t>(1, int64_t(first.number) - int64_t(kWindowRecords));
                if (!find(kAudio, static_cast<int32_t>(target)) || m_windowPos >= position)
                    return -1;
                continue;
            }
        } else if (v <= last.timestamp) {
            for (uint16_t i : span.list) {
                if (m_window[i].timestamp == v) {
                    answer = &m_window[i];
                    break;
                }
            }
            for (size_t j = 0; !answer && j < span.list.size(); ++j) {
                if (m_window[span.list[j]].timestamp > v)
                    answer = &m_window[span.list[j > 0 ? j - 1 : 0]];
            }
        } else if (direction < 0) {
            answer = &lastOf(kAudio);
        } else {
            direction = 1;
            if (last.number == INT_MAX || !find(kAudio, last.number + 1) || m_windowPos <= position)
                return -1;
            continue;
        }
        if (!answer)
            return -1;
        if (audioTime)
            *audioTime = answer->timestamp;
        return answer->number;
    }
}

} // namespace REELBOX
