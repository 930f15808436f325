// The exported packager functions: argument checks and the handle around the writer.
#include "api/package_handle.h"
#include "mp4/recording_repair.h"

#include <new>

extern "C" {

// The writer is created before the handle is released to the caller, and the unique_ptr frees the
// handle when creation fails. The nothrow new makes a short allocation return null rather than
// throw through the C interface.
RB_API RB_Package *RB_CALL RB_OpenPackage(const RB_VideoParams *video, int hasVideo,
                                          int hasAudio, const char *mp4Path,
                                          const char *indexPath, RB_CodecType codecs)
{
    REELBOX::Mp4Writer::Settings settings;
    settings.video = video;
    settings.hasVideo = hasVideo != 0;
    settings.hasAudio = hasAudio != 0;
    settings.mp4Path = mp4Path;
    settings.indexPath = indexPath;
    settings.codecs = codecs;
    std::unique_ptr<RB_Package> package(new (std::nothrow) RB_Package);
    if (!package)
        return nullptr;
    package->writer = REELBOX::Mp4Writer::create(settings);
    return package->writer ? package.release() : nullptr;
}

RB_API int RB_CALL RB_PackageOneFrame(RB_Package *package, RB_PackFrame *frame)
{
    if (!package)
        return 0;
    // A null frame is treated as refused. Like every other call that stores nothing without being
    // full, it clears the full flag.
    const REELBOX::Mp4Writer::Result result =
        frame ? package->writer->append(*frame) : REELBOX::Mp4Writer::Refused;
    package->full = result == REELBOX::Mp4Writer::Full;
    return result == REELBOX::Mp4Writer::Stored ? 1 : 0;
}

RB_API int RB_CALL RB_PackageIsFull(const RB_Package *package)
{
    return package && package->full ? 1 : 0;
}

RB_API void RB_CALL RB_ClosePackage(RB_Package *package)
{
    if (!package)
        return;
    package->writer->close();
    delete package;
}

RB_API int RB_CALL RB_RepairFile(const char *mp4Path, const char *indexPath, const char *outPath,
                                 int frames[2])
{
    REELBOX::RepairCounts counts;
    // Counts are copied out on every path. On the null-argument path repairRecording never ran, so
    // frames then receives RepairCounts' initial values.
    const int result = mp4Path && indexPath && outPath
                           ? REELBOX::repairRecording(mp4Path, indexPath, outPath, &counts)
                           : RB_ERR_ARGUMENT;
    if (frames) {
        frames[0] = counts.videoFrames;
        frames[1] = counts.audioFrames;
    }
    return result;
}

} // extern "C"
