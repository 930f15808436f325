#include "mp4/mp4_writer.h"

#include "boxes/box_builder.h"
#include "boxes/byte_order.h"
#include "mp4/movie_box_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace REELBOX {

namespace {

constexpr int64_t kAudioDefaultGapMs = 40;
constexpr uint64_t kMediaDataStart = 36;
constexpr uint64_t kSampleDataStart = 44;
constexpr float kMinFrameRate = 0.001f; // one frame in 1000 s
const uint8_t kStartCode[4] = {0, 0, 0, 1};

} // namespace

std::unique_ptr<Mp4Writer> Mp4Writer::create(const Settings &settings) noexcept
{
    try {
        std::unique_ptr<Mp4Writer> writer(new Mp4Writer);
        if (writer->open(settings))
            return writer;
    } catch (...) {
        // Out of memory while building the tracks: nothing was handed out.
    }
    return nullptr;
}

Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::open(const Settings &s)
{
    if (!s.mp4Path)
        return false;
    const int videoCodecValue = s.codecs & RB_VIDEO_MASK;
    const AudioCodecInfo *audioInfo = audioCodecInfo(s.codecs & RB_AUDIO_MASK);
    if (s.hasVideo) {
        // A frame rate of 0 would divide by zero, a tiny one overflow the 32-bit default
        // duration; a codec outside the table has no sample entry.
        if (!s.video || !(s.video->frameRate >= kMinFrameRate) ||
            !std::isfinite(s.video->frameRate))
            return false;
        if (videoCodecValue != RB_VIDEO_H264_DEFAULT && videoCodecValue != RB_VIDEO_H264 &&
            videoCodecValue != RB_VIDEO_H265)
            return false;
    }
    if (s.hasAudio && !audioInfo)
        return false;

    if (!m_file.open(s.mp4Path, OutputFile::Buffered))
        return false;
    BoxBuilder head;
    const size_t ftyp = head.begin("ftyp");
    head.fourcc("3gp5");
    head.u32(0);
    for (const char *brand : {"3gp5", "3gp4", "avc1", "mp42", "isom"})
        head.fourcc(brand);
    head.end(ftyp);
    head.u32(0); // media-data size, set at close
    head.fourcc("mdat");
    if (!m_file.write(head.data().data(), head.size()))
        return false;
    m_writeOffset = kSampleDataStart;
    m_creationTime = m_modificationTime = now1904();

    if (s.hasVideo) {
        const RB_VideoParams &v = *s.video;
        const VideoCodec codec = videoCodecValue == RB_VIDEO_H265 ? VideoCodec::H265
                                                                   : VideoCodec::H264;
        m_video.reset(new VideoTrack(m_nextTrackId++, v, codec));
        m_frameRate = v.frameRate;
        m_defaultVideoGap = int64_t(1000 / v.frameRate);
        m_missing = missingAtOpen(v, codec);
        if (v.sps && v.spsLength > 0) {
            m_video->descriptions.add(v.sps, size_t(v.spsLength));
            m_video->streamSets.update(v.sps, size_t(v.spsLength));
            if (v.pps && v.ppsLength > 0) {
                m_video->descriptions.add(v.pps, size_t(v.ppsLength));
                m_video->streamSets.update(v.pps, size_t(v.ppsLength));
            }
            // The ParamSetBlock of the index: SPS, then PPS, each behind a start code.
            const size_t pps = v.pps && v.ppsLength > 0 ? size_t(v.ppsLength) : 0;
            if (size_t(v.spsLength) + pps + 8 <= kix::kMaxParamSetBlock) {
                collectParameterSet(v.sps, size_t(v.spsLength));
                if (pps)
                    collectParameterSet(v.pps, pps);
            }
        }
    }
    m_firstKeyPending = true;
    if (s.hasAudio)
        m_audio.reset(new AudioTrack(m_nextTrackId++, *audioInfo));
    openIndex(s);
    return true;
}

void Mp4Writer::openIndex(const Settings &s)
{
    if (!s.indexPath)
        return;
    IndexHeader header;
    header.hasVideo = m_video != nullptr;
    header.hasAudio = m_audio != nullptr;
    if (m_audio)
        std::memcpy(header.audioCode, m_audio->info.sampleEntry, 4);
    if (m_video) {
        std::memcpy(header.videoCode, m_video->codec == VideoCodec::H265 ? "hev1" : "avc1", 4);
        header.frameRate = m_frameRate;
        header.width = m_video->width;
        header.height = m_video->height;
        if (!m_missing) {
            header.paramSets = m_paramSets;
            header.paramSetsLength = m_paramSetsLength;
        }
    }
    if (!m_index.open(s.indexPath, header)) {
        std::printf("open kix faild %s\n", s.indexPath);
        std::fflush(stdout);
    }
}

Mp4Writer::Result Mp4Writer::append(RB_PackFrame &frame) noexcept
{
    m_full = false;
    int stored = 0;
    try {
        if (frame.streamType == RB_STREAM_VIDEO && m_video)
            stored = appendVideo(frame);
        else if (frame.streamType == RB_STREAM_AUDIO && m_audio)
            stored = appendAudio(frame);
    } catch (...) {
        // Tables are reserved before a sample is written, so nothing is half-recorded.
    }
    return stored ? Stored : m_full ? Full : Refused;
}

Mp4Writer::Timing Mp4Writer::nextTiming(int64_t timestamp, int64_t defaultGap, int unitsPerMs,
                                        int64_t &previous, int64_t &accumulator)
{
    const int64_t gap = gapMs(timestamp, previous, defaultGap, unitsPerMs);
    previous = timestamp;
    Timing t{uint32_t(gap * unitsPerMs), timestamp};
    if (timestamp == 0) {
        t.indexTimestamp = accumulator;
        accumulator += gap;
    }
    return t;
}

// The frame's index record, filled as far as it is known before the sample is written.
kix::Record &Mp4Writer::startRecord(IndexWriter::Stream stream, const Timing &timing)
{
    kix::Record &record = m_index.pending(stream);
    record.timestamp = timing.indexTimestamp;
    record.offset = int64_t(m_writeOffset);
    return record;
}

// A block of records goes to the index only after the frames it lists have left the media
// file's buffer: a recording cut off at any moment (power, SIGKILL) holds every frame its
// index lists, which is what a repair rebuilds it from. The media file hands its bytes over
// at the next page boundary, so that its writes stay aligned.
void Mp4Writer::commitRecord(IndexWriter::Stream stream)
{
    if (m_index.holdsAny() && m_file.handedOver())
        m_index.writeHeld();
    if (m_index.completesBlock(stream) && m_index.holds(stream))
        m_file.flush(); // a second block of the stream within one page: the first goes now
    m_index.commit(stream);
    if (m_index.holdsAny() && m_file.handedOver()) {
        m_file.handOverAtNextPage();
        if (m_file.handedOver()) // the file was on a page boundary
            m_index.writeHeld();
    }
}

int Mp4Writer::appendAudio(RB_PackFrame &frame)
{
    const Timing timing = nextTiming(frame.timestamp, kAudioDefaultGapMs, 8, m_previousAudio,
                                     m_audioClock);
    kix::Record &record = startRecord(IndexWriter::Audio, timing);
    if (frame.size < 0 || (frame.size > 0 && !frame.data))
        return 0;
    const uint32_t size = uint32_t(frame.size);
    const bool stored = storeSample(*m_audio, size, false, 1, [&] {
        return m_file.write(frame.data, size);
    });
    if (!stored)
        return 0;
    m_audio->tables.addDuration(timing.duration);
    m_audio->tables.addCompositionOffset(0);
    record.size = size;
    commitRecord(IndexWriter::Audio);
    return 1;
}

int Mp4Writer::appendVideo(RB_PackFrame &frame)
{
    uint8_t *data = frame.data;
    const bool annexB = data && frame.size >= 5 && std::memcmp(data, kStartCode, 4) == 0;
    if (annexB) {
        findUnits(data, size_t(frame.size));
        // Parameter sets (or SEI) sent as a frame of their own: no picture, no sample.
        if (m_firstSlice == m_units.size())
            return takeParameterSetFrame(data);
    }
    const Timing timing = nextTiming(frame.timestamp, m_defaultVideoGap, 90, m_previousVideo,
                                     m_videoClock);
    m_video->timeline.add(frame.timestamp);
    kix::Record &record = startRecord(IndexWriter::Video, timing);
    uint32_t size = 0;
    const bool key = annexB && nal::isKey(m_video->codec, unitType(data, m_firstSlice));
    bool withParameterSets = false;
    if (annexB) {
        collectParameterSets(data, key);
        withParameterSets = followParameterSets(data, m_firstSlice, key);
    }
    if (!annexB || !writeVideoSample(data, key, withParameterSets, &size)) {
        m_video->timeline.dropLast();
        return 0;
    }
    if (withParameterSets)
        m_parameterSetsPending = false;
    record.size = size;
    record.key = key ? 1 : 0;
    record.flags = withParameterSets ? kix::kRecordParameterSets : 0;
    commitRecord(IndexWriter::Video);
    return 1;
}

// The NAL units of the frame, and the first one with picture data (m_units.size() if none).
void Mp4Writer::findUnits(const uint8_t *data, size_t size)
{
    m_units.clear();
    NalReader reader(data, size);
    NalSpan unit;
    while (reader.next(&unit))
        m_units.push_back(unit);
    m_firstSlice = 0;
    while (m_firstSlice < m_units.size() &&
           !nal::isVcl(m_video->codec, unitType(data, m_firstSlice)))
        ++m_firstSlice;
}

int Mp4Writer::unitType(const uint8_t *data, size_t unit) const
{
    return nal::type(m_video->codec, data[m_units[unit].begin]);
}

// Every unit of the frame goes into the sample, except parameter sets in front of the
// picture: those belong to the sample description.
bool Mp4Writer::inSample(const uint8_t *data, size_t unit) const
{
    return unit >= m_firstSlice || !nal::isParameterSet(m_video->codec, unitType(data, unit));
}

// A frame without picture data: its parameter sets are collected (while that goes on), or
// kept for the next picture when they differ from the description's; it takes no frame
// number and no time. 1 when it holds parameter sets and the package keeps them all.
int Mp4Writer::takeParameterSetFrame(const uint8_t *data)
{
    collectParameterSets(data, false);
    followParameterSets(data, m_units.size(), false);
    bool any = false, kept = true;
    for (const NalSpan &u : m_units) {
        if (!nal::isParameterSet(m_video->codec, nal::type(m_video->codec, data[u.begin])))
            continue;
        any = true;
        kept = kept && (m_video->inBandParameterSets ||
                        m_video->descriptions.holds(data + u.begin, u.end - u.begin));
    }
    return any && kept ? 1 : 0;
}

// The kinds of parameter sets (bits by NAL unit type) not given at open: all of them without
// an SPS; an H.265 VPS always, which the parameters have no place for; a PPS not given.
uint64_t Mp4Writer::missingAtOpen(const RB_VideoParams &v, VideoCodec codec)
{
    const bool h265 = codec == VideoCodec::H265;
    const uint64_t sps = kind(h265 ? nal::kH265Sps : nal::kH264Sps);
    const uint64_t pps = kind(h265 ? nal::kH265Pps : nal::kH264Pps);
    const uint64_t vps = h265 ? kind(nal::kH265Vps) : 0;
    if (v.sps == nullptr && v.spsLength == 0)
        return vps | sps | pps;
    return vps | (v.pps && v.ppsLength > 0 ? 0 : pps);
}

// The parameter sets missing at open are taken from the stream, wherever they stand in the
// frame, until the first key frame, which writes them to the index. A kind of which none
// came by then is still taken when it first comes: the movie box is written only at close,
// and the index learns it at once.
void Mp4Writer::collectParameterSets(const uint8_t *data, bool key)
{
    const uint64_t taking = m_firstKeyPending ? m_missing : m_missing & ~m_collected;
    if (!taking)
        return;
    const uint64_t before = m_collected;
    for (const NalSpan &u : m_units) {
        const size_t size = u.end - u.begin;
        const uint64_t unitKind = kind(nal::type(m_video->codec, data[u.begin]));
        if ((taking & unitKind) && m_video->descriptions.add(data + u.begin, size)) {
            collectParameterSet(data + u.begin, size);
            m_collected |= unitKind;
        }
    }
    if (key && m_firstKeyPending) {
        m_firstKeyPending = false;
        m_index.writeParamSets(m_paramSets, m_paramSetsLength);
    } else if (!m_firstKeyPending && m_collected != before) {
        m_index.writeParamSets(m_paramSets, m_paramSetsLength);
    }
}

// Adds a parameter set to the ParamSetBlock of the index, once, when it still fits. A VPS
// goes in front of the SPS and PPS, which a decoder reads only once their VPS is known.
void Mp4Writer::collectParameterSet(const uint8_t *nal, size_t size)
{
    if (m_paramSetsLength + 4 + size > kix::kMaxParamSetBlock)
        return;
    const bool vps = isVps(nal[0]);
    size_t insertAt = m_paramSetsLength;
    for (size_t at = 0; at < m_paramSetsLength;) {
        size_t next = m_paramSetsLength, codeLength = 0;
        findStartCode(m_paramSets, m_paramSetsLength, at + 4, &next, &codeLength);
        if (next - at - 4 == size && std::memcmp(m_paramSets + at + 4, nal, size) == 0)
            return;
        if (vps && insertAt == m_paramSetsLength && !isVps(m_paramSets[at + 4]))
            insertAt = at;
        at = next;
    }
    uint8_t *slot = m_paramSets + insertAt;
    std::memmove(slot + 4 + size, slot, m_paramSetsLength - insertAt);
    std::memcpy(slot, kStartCode, 4);
    std::memcpy(slot + 4, nal, size);
    m_paramSetsLength += 4 + size;
}

bool Mp4Writer::isVps(uint8_t header) const
{
    return m_video->codec == VideoCodec::H265 &&
           nal::type(m_video->codec, header) == nal::kH265Vps;
}

// The parameter sets among the units [0, end) of the frame become the ones in force. Those
// of the sample description stay out of the samples; once the stream's differ from them,
// the sets in force go into every key sample, and into the next sample after a change, so
// that each key frame decodes from its own sample. True when this frame's sample carries
// them.
bool Mp4Writer::followParameterSets(const uint8_t *data, size_t end, bool key)
{
    bool leading = false;
    for (size_t i = 0; i < end; ++i) {
        const uint8_t *nal = data + m_units[i].begin;
        const size_t size = m_units[i].end - m_units[i].begin;
        const int type = unitType(data, i);
        if (!nal::isParameterSet(m_video->codec, type))
            continue;
        leading = true;
        if (m_video->streamSets.update(nal, size))
            m_parameterSetsPending = true;
        const bool collecting = m_firstKeyPending && (m_missing & kind(type));
        if (!collecting && m_video->descriptions.differs(nal, size))
            m_video->inBandParameterSets = true;
    }
    return m_video->inBandParameterSets && (key || leading || m_parameterSetsPending);
}

// Where the parameter sets go in the sample: in front of everything else of the picture
// (SEI may refer to them), behind an access-unit delimiter, which must open the unit.
size_t Mp4Writer::parameterSetPosition(const uint8_t *data) const
{
    const int delimiter = m_video->codec == VideoCodec::H264 ? 9 : 35;
    size_t at = 0;
    while (at < m_firstSlice && unitType(data, at) == delimiter)
        ++at;
    return at;
}

// The units of the sample in m_pieces; returns the frame's first unit in the sample.
size_t Mp4Writer::samplePieces(const uint8_t *data, bool withParameterSets)
{
    m_pieces.clear();
    const size_t setsAt = withParameterSets ? parameterSetPosition(data) : m_units.size();
    size_t first = m_units.size();
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (i == setsAt) {
            for (const StreamParameterSets::Unit &u : m_video->streamSets.units())
                m_pieces.push_back({u.bytes.data(), u.bytes.size()});
        }
        if (inSample(data, i)) {
            m_pieces.push_back({data + m_units[i].begin, m_units[i].end - m_units[i].begin});
            first = std::min(first, i);
        }
    }
    return first;
}

// Each unit of the sample behind its own 4-byte length; the caller's bytes are written as
// they are, without a copy.
bool Mp4Writer::writeVideoSample(uint8_t *data, bool key, bool withParameterSets,
                                 uint32_t *sampleSize)
{
    const size_t first = samplePieces(data, withParameterSets);
    uint64_t size = 0;
    for (const Piece &p : m_pieces)
        size += 4 + p.size;
    if (size > UINT32_MAX)
        return false;
    *sampleSize = uint32_t(size);
    const bool inPlace = !withParameterSets && writableInPlace(data, first);
    return storeSample(*m_video, *sampleSize, key, m_video->descriptions.currentIndex(), [&] {
        return inPlace ? writeInPlace(data, first) : writePieces();
    });
}

// Whether the units from `first` on are all in the sample and follow each other behind
// 4-byte start codes: then the sample is one run of the caller's bytes.
bool Mp4Writer::writableInPlace(const uint8_t *data, size_t first) const
{
    if (m_units.size() - first > kMaxUnitsInPlace)
        return false;
    for (size_t i = first + 1; i < m_units.size(); ++i) {
        if (!inSample(data, i) || m_units[i].codeStart != m_units[i - 1].end ||
            m_units[i].begin - m_units[i].codeStart != 4)
            return false;
    }
    return true;
}

// One write: the 4 bytes in front of each unit hold its length meanwhile and are restored.
bool Mp4Writer::writeInPlace(uint8_t *data, size_t first)
{
    uint8_t saved[kMaxUnitsInPlace][4];
    for (size_t i = first; i < m_units.size(); ++i) {
        uint8_t *prefix = data + m_units[i].begin - 4;
        std::memcpy(saved[i - first], prefix, 4);
        storeBe32(prefix, uint32_t(m_units[i].end - m_units[i].begin));
    }
    const uint8_t *begin = data + m_units[first].begin - 4;
    const bool written = m_file.write(begin, size_t(data + m_units.back().end - begin));
    for (size_t i = first; i < m_units.size(); ++i)
        std::memcpy(data + m_units[i].begin - 4, saved[i - first], 4);
    return written;
}

bool Mp4Writer::writePieces()
{
    for (const Piece &p : m_pieces) {
        uint8_t prefix[4];
        storeBe32(prefix, uint32_t(p.size));
        if (!m_file.write(prefix, 4) || !m_file.write(p.data, p.size))
            return false;
    }
    return true;
}

bool Mp4Writer::fitsMediaData(uint64_t size) const
{
    // Both the media-data size and the sample's 32-bit chunk offset must fit.
    return m_writeOffset - kMediaDataStart + size <= m_mediaDataLimit &&
           m_writeOffset <= m_mediaDataLimit;
}

template <typename WriteFn>
bool Mp4Writer::storeSample(Track &track, uint32_t size, bool key, uint32_t descriptionIndex,
                            WriteFn write)
{
    if (!fitsMediaData(size)) {
        m_full = true;
        return false;
    }
    if (!track.tables.reserveSample(size))
        return false;
    const uint64_t offset = m_writeOffset;
    if (!write()) {
        // The next sample overwrites whatever part of this one reached the file.
        m_file.seek(offset);
        return false;
    }
    m_writeOffset += size;
    track.tables.addSample(offset, size, key, descriptionIndex);
    return true;
}

bool Mp4Writer::close() noexcept
{
    if (!m_file.isOpen())
        return false;
    bool written = false;
    try {
        if (m_video) {
            m_video->timeline.finish();
            m_video->tables.finish(m_video->descriptions.currentIndex());
        }
        if (m_audio)
            m_audio->tables.finish(1);
        m_modificationTime = now1904();
        const MovieBoxWriter movie(m_video.get(), m_audio.get(),
                                   {m_creationTime, m_modificationTime});
        const std::vector<uint8_t> moov = movie.movieBox(m_nextTrackId);
        uint8_t mdatSize[4];
        storeBe32(mdatSize, uint32_t(m_writeOffset - kMediaDataStart));
        written = m_file.seek(kMediaDataStart) && m_file.write(mdatSize, 4) &&
                  m_file.seek(m_writeOffset) && m_file.write(moov.data(), moov.size());
    } catch (...) {
        // Without memory for the movie box the file stays as a growing one would be left;
        // the index still describes it.
    }
    const bool closed = m_file.close();
    m_index.writeHeld();
    m_index.close();
    return written && closed;
}

} // namespace REELBOX
