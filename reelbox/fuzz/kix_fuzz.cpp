// Index reader and repair on an index and a media file cut from one input: the first two
// bytes tell where the index ends and the media file begins.
#include "fuzz_support.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Whatever the pair holds, a repair that succeeds leaves a file the unpacker opens with the
// frames it reports.
static void repairAndReadBack(const std::string &mediaPath, const std::string &indexPath)
{
    static const std::string repairedPath = fuzzFilePath("repaired.mp4");
    int frames[2] = {-1, -1};
    if (RB_RepairFile(mediaPath.c_str(), indexPath.c_str(), repairedPath.c_str(), frames) != RB_REPAIR_DONE)
        return;
    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(repairedPath.c_str(), &info, 0);
    if (!u || info.videoFrames != frames[0] || info.audioFrames != frames[1])
        std::abort();
    readFrames(u, RB_UnpkgOneFrame, RB_STREAM_VIDEO, 1, info.videoFrames);
    readFrames(u, RB_UnpkgOneFrame, RB_STREAM_AUDIO, 1, info.audioFrames);
    RB_CloseUnpkg(u);
    std::remove(repairedPath.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string indexPath = fuzzFilePath("index.kix");
    static const std::string mediaPath = fuzzFilePath("media.mp4");
    if (size < 2)
        return 0;
    size_t split = (size_t(data[0]) << 8 | data[1]) * 4;
    data += 2;
    size -= 2;
    if (split > size)
        split = size;
    if (!writeFuzzFile(indexPath, data, split) || !writeFuzzFile(mediaPath, data + split, size - split))
        return 0;
    repairAndReadBack(mediaPath, indexPath);
    RB_IndexInfo info;
    RB_IndexReader *r = RB_OpenFile(mediaPath.c_str(), nullptr, indexPath.c_str(), &info);
    if (!r)
        return 0;
    // Counts come from record numbers and may be anything; an index of this size holds at
    // most `records` frames, so reading stops there. Frame 0 is not read: it leaves the
    // outputs alone.
    const int records = int(split / 40) + 1;
    readFrames(r, RB_ReadFile, RB_STREAM_VIDEO, 1, std::min(info.videoFrames, records));
    readFrames(r, RB_ReadFile, RB_STREAM_AUDIO, 1, std::min(info.audioFrames, records));
    for (int n = records; n >= -1; --n) {
        RB_FrameRequest f = {RB_STREAM_VIDEO, n, nullptr, 0, 0, 0};
        RB_ReadFile(r, &f);
    }
    const int probes[] = {0, 1, info.videoFrames / 2, info.videoFrames,
                          info.videoFrames < INT_MAX ? info.videoFrames + 1 : 2, -7, INT_MAX, INT_MIN};
    for (int n : probes) {
        RB_ReadKeyFrame(r, n, 0);
        RB_ReadKeyFrame(r, n, 1);
        int64_t v = 0, a = 0;
        RB_KixGetAudioSampleId(r, n, &v, &a);
    }
    for (int n = records; n >= 1; n -= 7)
        RB_KixGetAudioSampleId(r, n, nullptr, nullptr);
    RB_CloseFile(r);
    return 0;
}
