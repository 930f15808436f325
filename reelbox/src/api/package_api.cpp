// The exported packager functions: argument checks and the handle around the writer.
#include "mp4/mp4_writer.h"
#include "reelbox.h"

#include <memory>

struct RB_Package {
    std::unique_ptr<REELBOX::Mp4Writer> writer;
};

extern "C" {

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
    if (!package || !frame)
        return 0;
    return package->writer->append(*frame);
}

RB_API void RB_CALL RB_ClosePackage(RB_Package *package)
{
    if (!package)
        return;
    package->writer->close();
    delete package;
}

} // extern "C"
