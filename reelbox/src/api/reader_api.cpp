// The exported reading functions: argument checks and copying between the C records and
// the reader classes. Nothing escapes as an exception; an allocation failure fails the call.
#include "reelbox.h"

#include "kix/kix_reader.h"
#include "mp4/mp4_unpacker.h"

#include <cstring>
#include <exception>
#include <memory>

using REELBOX::FrameOutput;
using REELBOX::IndexSummary;
using REELBOX::KixReader;
using REELBOX::MediaSummary;
using REELBOX::Mp4Unpacker;

// The handle owns its reader through a unique_ptr, so deleting the handle in RB_CloseUnpkg also
// destroys the reader. Deleting null does nothing.
struct RB_Unpacker
{
    std::unique_ptr<Mp4Unpacker> reader;
};

struct RB_IndexReader
{
    std::unique_ptr<KixReader> reader;
};

namespace {

// Outputs are cleared before any check that follows. A failed read then leaves no pointer from an
// earlier call's frame in the record.
void clearOutputs(RB_FrameRequest *request)
{
    request->data = nullptr;
    request->size = 0;
    request->timestamp = 0;
    request->keyFrame = 0;
}

void copyOutputs(const FrameOutput &frame, RB_FrameRequest *request)
{
    // The C record's pointer is non-const. The bytes stay owned by the reader and are valid only
    // until its next call.
    request->data = const_cast<unsigned char *>(frame.data);
    request->size = frame.size;
    request->timestamp = frame.timestamp;
    request->keyFrame = frame.keyFrame;
}

void fillMediaInfo(const MediaSummary &s, RB_MediaInfo *info)
{
    // Zeroing the whole record first leaves the reserved fields and any padding at zero.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->videoType, s.videoType, sizeof info->videoType);
    info->width = s.width;
    info->height = s.height;
    info->videoFrames = s.videoFrames;
    info->frameRate = s.frameRate;
    std::memcpy(info->audioType, s.audioType, sizeof info->audioType);
    info->audioFrames = s.audioFrames;
}

void fillIndexInfo(const IndexSummary &s, RB_IndexInfo *info)
{
    std::memset(info, 0, sizeof *info);
    info->hasVideo = s.hasVideo;
    info->hasAudio = s.hasAudio;
    std::memcpy(info->videoCodec, s.videoCode, sizeof info->videoCodec);
    info->width = s.width;
    info->height = s.height;
    info->frameRate = s.frameRate;
    info->videoFrames = s.videoFrames;
    std::memcpy(info->audioCodec, s.audioCode, sizeof info->audioCodec);
    info->audioFrames = s.audioFrames;
}

// Builds a handle around the reader that `open` makes and fills the caller's information
// record from its summary; running out of memory (tables sized from a damaged file on a
// 32-bit system) gives null, like any other failed open.
template<typename Handle, typename Summary, typename Info, typename Open, typename Fill>
Handle *openHandle(Info *info, Open open, Fill fill)
{
    // Any std::exception, such as bad_alloc from the handle or from open's tables, turns into a
    // null result. The catch also wipes info, so the caller never sees a partial fill.
    try {
        Summary summary;
        std::unique_ptr<Handle> handle(new Handle);
        handle->reader = open(&summary);
        // When open gives null, fill is never called, so info keeps the zeros written by the
        // exported function.
        if (!handle->reader)
            return nullptr;
        fill(summary, info);
        return handle.release();
    } catch (const std::exception &) {
        std::memset(info, 0, sizeof *info);
        return nullptr;
    }
}

} // namespace

extern "C" {

RB_API RB_Unpacker *RB_CALL RB_OpenUnpkg(const char *mp4Path, RB_MediaInfo *info, int)
{
    if (!info)
        return nullptr;
    // Info is zeroed before the path is checked, so a null path still leaves a cleared record.
    std::memset(info, 0, sizeof *info);
    if (!mp4Path)
        return nullptr;
    return openHandle<RB_Unpacker, MediaSummary>(
        info, [&](MediaSummary *s) { return Mp4Unpacker::open(mp4Path, s); }, fillMediaInfo);
}

RB_API int RB_CALL RB_UnpkgOneFrame(RB_Unpacker *unpacker, RB_FrameRequest *request)
{
    if (!request)
        return RB_ERR_ARGUMENT;
    clearOutputs(request);
    // Frame numbers are 1-based, so 0 is refused. A negative number is not refused here: -1
    // reaches readFrame as 4294967295.
    if (!unpacker || request->frameNumber == 0)
        return RB_ERR_ARGUMENT;
    FrameOutput frame;
    const int result = unpacker->reader->readFrame(request->streamType,
                                                   static_cast<unsigned>(request->frameNumber), &frame);
    // Only a returned frame fills the outputs. Error codes leave them as clearOutputs set them.
    if (result == RB_FRAME_OK)
        copyOutputs(frame, request);
    return result;
}

RB_API int RB_CALL RB_UnpkgKeyFrame(RB_Unpacker *unpacker, unsigned frameNumber, int forward)
{
    if (!unpacker)
        return RB_NAV_INVALID;
    return unpacker->reader->keyFrame(frameNumber, forward != 0);
}

RB_API int RB_CALL RB_PkgGetAudioSampleId(RB_Unpacker *unpacker, int videoFrameNumber,
                                          int64_t *videoTime, int64_t *audioTime)
{
    // Zero is invalid and a negative number is not found. Both are decided before the number is
    // converted to unsigned.
    if (!unpacker || videoFrameNumber == 0)
        return RB_NAV_INVALID;
    if (videoFrameNumber < 0)
        return RB_NAV_NOT_FOUND;
    return unpacker->reader->audioFrameFor(static_cast<unsigned>(videoFrameNumber), videoTime,
                                           audioTime);
}

RB_API void RB_CALL RB_CloseUnpkg(RB_Unpacker *unpacker)
{
    delete unpacker;
}

RB_API int RB_CALL RB_CheckFile(const char *mp4Path, int result[2])
{
    if (!result)
        return 0;
    RB_MediaInfo info;
    RB_Unpacker *unpacker = RB_OpenUnpkg(mp4Path, &info, 0);
    // result[0] is 1 only when the file opens and reports at least one video frame. result[1] is
    // always 0.
    result[0] = unpacker && info.videoFrames > 0 ? 1 : 0;
    result[1] = 0;
    RB_CloseUnpkg(unpacker);
    // Once result is non-null the function returns 1, whether or not the file opened. A null
    // result gives 0.
    return 1;
}

RB_API RB_IndexReader *RB_CALL RB_OpenFile(const char *mediaPath, void *, const char *indexPath,
                                           RB_IndexInfo *info)
{
    if (!info)
        return nullptr;
    std::memset(info, 0, sizeof *info);
    if (!mediaPath || !indexPath)
        return nullptr;
    return openHandle<RB_IndexReader, IndexSummary>(
        info, [&](IndexSummary *s) { return KixReader::open(mediaPath, indexPath, s); },
        fillIndexInfo);
}

RB_API int RB_CALL RB_ReadFile(RB_IndexReader *reader, RB_FrameRequest *request)
{
    if (!request)
        return 0;
    // Frame number 0 returns before the outputs are cleared, so the record keeps whatever the
    // caller left in it.
    if (request->frameNumber == 0)
        return 0;
    clearOutputs(request);
    if (!reader)
        return 0;
    FrameOutput frame;
    // The frame number stays signed here and goes to the reader without a range check.
    const int result = reader->reader->readFrame(request->streamType, request->frameNumber, &frame);
    if (result == 1)
        copyOutputs(frame, request);
    return result;
}

RB_API int RB_CALL RB_ReadKeyFrame(RB_IndexReader *reader, int frameNumber, int forward)
{
    if (!reader)
        return RB_NAV_INVALID;
    // Zero and negative frame numbers go to the reader unchecked.
    return reader->reader->keyFrame(frameNumber, forward != 0);
}

RB_API int RB_CALL RB_KixGetAudioSampleId(RB_IndexReader *reader, int videoFrameNumber,
                                          int64_t *videoTime, int64_t *audioTime)
{
    if (!reader)
        return RB_NAV_INVALID;
    return reader->reader->audioFrameFor(videoFrameNumber, videoTime, audioTime);
}

RB_API void RB_CALL RB_CloseFile(RB_IndexReader *reader)
{
    delete reader;
}

} // extern "C"
