/*
 * Serializes the movie box from a video track, an audio track or both: movieBox reserves room,
 * writes the movie header with the longest track's duration, then one track box per present track
 * through writeTrack, which nests header, media, handler, data-reference and sample-table boxes
 * and hands the sample entries to writeVideoEntries or writeAudioEntry. Every box opened on the
 * BoxBuilder is closed in reverse order with the offset its begin returned, so its size can be
 * filled in.
 */
#include "mp4/movie_box_writer.h"

#include "boxes/box_builder.h"

#include <cstring>
#include <ctime>

namespace REELBOX {

namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

// Durations beyond 32 bits (over 13 hours at 90 kHz) saturate instead of wrapping round.
uint32_t saturate32(uint64_t v)
{
    return v > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

void writeMatrix(BoxBuilder &b)
{
    const uint32_t matrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : matrix)
        b.u32(v);
}

void writeHandler(BoxBuilder &b, const char *type, const char *name)
{
    const size_t box = b.beginFull("hdlr", 0, 0);
    b.u32(0);
    b.fourcc(type);
    b.zeros(12);
    b.bytes(reinterpret_cast<const uint8_t *>(name), std::strlen(name) + 1);
    b.end(box);
}

// Rescales the track's duration from its own timescale to the movie's: 180000 ticks at 90000
// become 2 × kMovieTimescale. A zero timescale yields 0 rather than a division by zero.
uint32_t toMovieTime(const Track &track)
{
    if (track.timescale == 0)
        return 0;
    return saturate32(track.tables.duration() * kMovieTimescale / track.timescale);
}

} // namespace

uint32_t now1904()
{
    // Adds the 1904-to-1970 offset to the Unix time and keeps the low 32 bits, so the result wraps
    // instead of failing once it outgrows them.
    return uint32_t(uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970);
}

std::vector<uint8_t> MovieBoxWriter::movieBox(uint32_t nextTrackId) const
{
    BoxBuilder b;
    // Sizes and offsets dominate: 8 bytes per sample, plus room for the fixed boxes.
    size_t samples = 0;
    if (m_video)
        samples += m_video->tables.sampleCount();
    if (m_audio)
        samples += m_audio->tables.sampleCount();
    // The reserve is only a capacity hint; the builder still grows if the tables need more.
    b.reserve(4096 + 12 * samples);
    const size_t moov = b.begin("moov");

    // The movie duration is the longest track's in movie time, and stays 0 when neither track is
    // present.
    uint32_t duration = 0;
    for (const Track *t : {static_cast<const Track *>(m_video),
                           static_cast<const Track *>(m_audio)}) {
        if (t && toMovieTime(*t) > duration)
            duration = toMovieTime(*t);
    }
    const size_t mvhd = b.beginFull("mvhd", 0, 0);
    b.u32(m_times.creation);
    b.u32(m_times.modification);
    b.u32(kMovieTimescale);
    b.u32(duration);
    b.u32(0x00010000); // rate
    b.u16(0x0100);     // volume
    b.u16(0);
    b.zeros(8);
    writeMatrix(b);
    b.zeros(24);
    // The caller passes the id after the last track it numbered, so new tracks added later do not
    // collide.
    b.u32(nextTrackId);
    b.end(mvhd);

    if (m_video)
        writeTrack(b, *m_video, true);
    if (m_audio)
        writeTrack(b, *m_audio, false);
    b.end(moov);
    return b.data();
}

void MovieBoxWriter::writeTrack(BoxBuilder &b, const Track &track, bool video) const
{
    const size_t trak = b.begin("trak");

    // Flags 1 mark the track as enabled.
    const size_t tkhd = b.beginFull("tkhd", 0, 1);
    b.u32(m_times.creation);
    b.u32(m_times.creation);
    b.u32(track.id);
    b.u32(0);
    b.u32(toMovieTime(track));
    b.zeros(12);
    // Only the sound track gets a nonzero volume; video tracks carry 0.
    b.u16(video ? 0 : 0x0100);
    b.u16(0);
    writeMatrix(b);
    if (video) {
        // Width and height go out as 16.16 fixed point, the integer part shifted into the upper
        // half.
        b.u32(uint32_t(m_video->width) * 65536u);
        b.u32(uint32_t(m_video->height) * 65536u);
    } else {
        b.u32(0);
        b.u32(0);
    }
    b.end(tkhd);

    const size_t mdia = b.begin("mdia");
    const size_t mdhd = b.beginFull("mdhd", 0, 0);
    b.u32(m_times.creation);
    b.u32(m_times.creation);
    b.u32(track.timescale);
    // Unlike the track header, the media header keeps the duration in the track's own timescale.
    b.u32(saturate32(track.tables.duration()));
    b.u16(0); // language
    b.u16(0);
    b.end(mdhd);
    writeHandler(b, video ? "vide" : "soun",
                 video ? "KV Video Media Handler" : "KV Sound Media Handler");

    const size_t minf = b.begin("minf");
    if (video) {
        const size_t vmhd = b.beginFull("vmhd", 0, 1);
        b.zeros(8);
        b.end(vmhd);
    } else {
        const size_t smhd = b.beginFull("smhd", 0, 0);
        b.u32(0);
        b.end(smhd);
    }
    const size_t dinf = b.begin("dinf");
    // One data reference, a "url " box with flags 1: the samples are in this same file, so no
    // location follows.
    const size_t dref = b.beginFull("dref", 0, 0);
    b.u32(1);
    const size_t url = b.beginFull("url ", 0, 1);
    b.end(url);
    b.end(dref);
    b.end(dinf);

    const size_t stbl = b.begin("stbl");
    if (video)
        writeVideoEntries(b, *m_video);
    else
        writeAudioEntry(b, *m_audio);
    // The sample description box must precede the tables written here, whose sample-to-chunk
    // entries refer to description indexes.
    track.tables.writeBoxes(b);
    b.end(stbl);
    b.end(minf);
    b.end(mdia);
    b.end(trak);
}

void MovieBoxWriter::writeVideoEntries(BoxBuilder &b, const VideoTrack &track) const
{
    const bool hevc = track.codec == VideoCodec::H265;
    const size_t stsd = b.beginFull("stsd", 0, 0);
    b.u32(uint32_t(track.descriptions.count()));
    // Description indexes are 1-based, matching the index each sample records when it is stored,
    // so one entry is written per description in that order.
    for (int d = 1; d <= track.descriptions.count(); ++d) {
        const size_t entry =
            b.begin(hevc ? "hev1" : track.inBandParameterSets ? "avc3" : "avc1");
        b.zeros(6);
        b.u16(1); // data reference index
        b.zeros(16);
        b.u16(uint32_t(track.width));
        b.u16(uint32_t(track.height));
        b.u32(0x00480000);
        b.u32(0x00480000);
        b.u32(0);
        b.u16(1); // frame count
        uint8_t compressor[32] = {};
        const char *name = hevc ? "HEVC Coding" : "AVC Coding";
        // The compressor name is a length-prefixed string padded with zeros to 32 bytes.
        compressor[0] = uint8_t(std::strlen(name));
        std::memcpy(compressor + 1, name, compressor[0]);
        b.bytes(compressor, sizeof compressor);
        b.u16(0x0018);
        b.u16(0xFFFF);
        const size_t config = b.begin(hevc ? "hvcC" : "avcC");
        const std::vector<uint8_t> record = track.descriptions.record(d);
        b.bytes(record.data(), record.size());
        b.end(config);
        b.end(entry);
    }
    b.end(stsd);
}

void MovieBoxWriter::writeAudioEntry(BoxBuilder &b, const AudioTrack &track) const
{
    const size_t stsd = b.beginFull("stsd", 0, 0);
    b.u32(1);
    const size_t entry = b.begin(track.info.sampleEntry);
    b.zeros(6);
    b.u16(1); // data reference index
    b.zeros(8);
    b.u16(1);  // channels
    b.u16(16); // bits per sample
    b.u32(0);
    // The sample rate goes out as the integer half of a 16.16 value, so kAudioTimescale must fit
    // in 16 bits.
    b.u16(kAudioTimescale);
    b.u16(0);
    b.end(entry);
    b.end(stsd);
}

} // namespace REELBOX
