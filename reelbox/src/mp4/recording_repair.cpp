#include "mp4/recording_repair.h"

#include "boxes/box_walker.h"
#include "boxes/input_file.h"
#include "kix/kix_reader.h"
#include "mp4/mp4_unpacker.h"
#include "mp4/mp4_writer.h"
#include "mp4/tracks.h"
#include "reelbox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace REELBOX {

namespace {

struct MediaData {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The media-data box of the file; RB_REPAIR_NOT_NEEDED when the file holds a whole movie box
// (the package was closed), RB_REPAIR_BAD_MEDIA without media data.
int findMediaData(const char *path, MediaData *media)
{
    InputFile file;
    uint64_t size = 0;
    if (!file.open(path) || !file.size(&size))
        return RB_REPAIR_BAD_MEDIA;
    BoxWalker top(file, 0, size);
    FileBox box;
    bool found = false;
    while (top.next(&box)) {
        // A movie box cut short was being written when the recorder stopped.
        if (box.type == fourCC("moov") && !box.cut)
            return RB_REPAIR_NOT_NEEDED;
        if (box.type == fourCC("mdat") && !found) {
            media->begin = box.payload;
            media->end = box.end;
            found = true;
        }
    }
    return found ? RB_REPAIR_DONE : RB_REPAIR_BAD_MEDIA;
}

bool sameCode(const char code[4], const char *name)
{
    return std::memcmp(code, name, 4) == 0;
}

// The packager's codec selection for the index's codes; false for codes it never writes.
bool codecsOf(const IndexSummary &s, RB_CodecType *codecs)
{
    static const char kNoCode[4] = {};
    int video = 0;
    if (sameCode(s.videoCode, "hev1") || sameCode(s.videoCode, "hvc1"))
        video = RB_VIDEO_H265;
    else if (sameCode(s.videoCode, "avc1") || sameCode(s.videoCode, kNoCode)) // earliest layout: H.264
        video = RB_VIDEO_H264;
    else
        return false;
    int audio = 0;
    if (s.hasAudio) {
        while (audioCodecInfo(audio) && !sameCode(s.audioCode, audioCodecInfo(audio)->sampleEntry))
            ++audio;
        if (!audioCodecInfo(audio))
            return false;
    }
    *codecs = video | audio;
    return true;
}

constexpr int kStreamTypes[2] = {RB_STREAM_VIDEO, RB_STREAM_AUDIO};

// The streams of the frames to pack, in the order the packager wrote them (by their offsets).
// False when a record is missing, lies outside the media data or overlaps another: the index
// is damaged or describes another file.
bool frameOrder(KixReader &reader, const int counts[2], const MediaData &media,
                std::vector<uint8_t> *order)
{
    int next[2] = {1, 1};
    kix::Record pending[2];
    bool loaded[2] = {false, false};
    uint64_t end = media.begin; // where the frame before ended
    for (;;) {
        for (int s = 0; s < 2; ++s) {
            if (!loaded[s] && next[s] <= counts[s]) {
                if (!reader.recordOf(kStreamTypes[s], next[s], &pending[s]))
                    return false;
                loaded[s] = true;
            }
        }
        if (!loaded[0] && !loaded[1])
            return true;
        const int s = !loaded[0] || (loaded[1] && pending[1].offset < pending[0].offset) ? 1 : 0;
        const kix::Record &rec = pending[s];
        if (rec.offset < 0 || uint64_t(rec.offset) < end || rec.size < 0
            || uint64_t(rec.size) > media.end - uint64_t(rec.offset))
            return false;
        end = uint64_t(rec.offset) + uint64_t(rec.size);
        order->push_back(uint8_t(s));
        loaded[s] = false;
        ++next[s];
    }
}

// Packs the frames again in `order`; false when one does not read back as the frame the
// packager stored (a record of another file).
bool repack(KixReader &reader, const std::vector<uint8_t> &order, Mp4Writer &writer,
            RepairCounts *counts)
{
    std::vector<uint8_t> frame; // the packager wants a writable frame
    int done[2] = {0, 0};
    for (uint8_t s : order) {
        FrameOutput out;
        const int n = done[s] + 1;
        if (!reader.readFrame(kStreamTypes[s], n, &out)
            || (s == 0 && !reader.lastVideoSampleWhole()))
            return false;
        frame.assign(out.data, out.data + out.size);
        RB_PackFrame f = {kStreamTypes[s], frame.data(), out.size, 0, out.timestamp};
        if (writer.append(f) != Mp4Writer::Stored)
            return false;
        done[s] = n;
    }
    counts->videoFrames = done[0];
    counts->audioFrames = done[1];
    return true;
}

// Reads the index and writes the rebuilt file to outPath.
int rebuild(const char *mp4Path, const char *indexPath, const MediaData &media,
            const char *outPath, RepairCounts *counts)
{
    IndexSummary summary;
    std::unique_ptr<KixReader> reader = KixReader::open(mp4Path, indexPath, &summary);
    RB_CodecType codecs = 0;
    if (!reader || !summary.hasVideo || !codecsOf(summary, &codecs))
        return RB_REPAIR_BAD_INDEX;
    const int frameCounts[2] = {summary.videoFrames, summary.hasAudio ? summary.audioFrames : 0};
    if (frameCounts[0] == 0)
        return RB_REPAIR_NO_FRAMES;
    std::vector<uint8_t> order;
    if (!frameOrder(*reader, frameCounts, media, &order))
        return RB_REPAIR_BAD_INDEX;

    // The parameter sets come with the key frames, as from a camera.
    RB_VideoParams video = {};
    video.width = summary.width;
    video.height = summary.height;
    video.frameRate = float(summary.frameRate);
    Mp4Writer::Settings settings;
    settings.video = &video;
    settings.hasVideo = true;
    settings.hasAudio = frameCounts[1] > 0;
    settings.mp4Path = outPath;
    settings.codecs = codecs;
    std::unique_ptr<Mp4Writer> writer = Mp4Writer::create(settings);
    if (!writer)
        return RB_REPAIR_WRITE;
    if (!repack(*reader, order, *writer, counts)) {
        writer->close();
        return RB_REPAIR_BAD_INDEX;
    }
    return writer->close() ? RB_REPAIR_DONE : RB_REPAIR_WRITE;
}

// A repair is only reported done when the reader opens the result with the frames written:
// an index whose records describe frames no file can hold must not pass as repaired.
bool readsBack(const char *path, const RepairCounts &counts)
{
    MediaSummary summary;
    return Mp4Unpacker::open(path, &summary) && summary.videoFrames == counts.videoFrames
           && summary.audioFrames == counts.audioFrames;
}

} // namespace

int repairRecording(const char *mp4Path, const char *indexPath, const char *outPath,
                    RepairCounts *counts) noexcept
{
    *counts = RepairCounts();
    try {
        MediaData media;
        const int found = findMediaData(mp4Path, &media);
        if (found != RB_REPAIR_DONE)
            return found;
        // Written beside the target and renamed when complete: outPath never holds half a
        // file, and naming the damaged file itself replaces it only by its repair.
        const std::string part = std::string(outPath) + ".part";
        int result = RB_REPAIR_WRITE;
        try {
            result = rebuild(mp4Path, indexPath, media, part.c_str(), counts);
            if (result == RB_REPAIR_DONE && !readsBack(part.c_str(), *counts))
                result = RB_REPAIR_BAD_INDEX;
        } catch (...) {
            // Out of memory for the frame order or a frame: what was written goes below.
        }
#ifdef _WIN32
        if (result == RB_REPAIR_DONE)
            std::remove(outPath); // the C runtime's rename does not replace a file there
#endif
        if (result == RB_REPAIR_DONE && std::rename(part.c_str(), outPath) == 0)
            return result;
        std::remove(part.c_str());
        *counts = RepairCounts();
        return result == RB_REPAIR_DONE ? RB_REPAIR_WRITE : result;
    } catch (...) {
        // Out of memory for the name of the part file: nothing was written.
        return RB_REPAIR_WRITE;
    }
}

} // namespace REELBOX
