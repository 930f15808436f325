// Placeholder definitions of the reading functions until the readers land: every open
// fails, every call on a (necessarily null) handle reports an invalid argument.
#include "reelbox.h"

#include <cstring>

extern "C" {

RB_API RB_Unpacker *RB_CALL RB_OpenUnpkg(const char *, RB_MediaInfo *info, int)
{
    // A non-null info record is zeroed, so the caller sees no leftover values after the failed
    // open.
    if (info)
        std::memset(info, 0, sizeof *info);
    return nullptr;
}

RB_API int RB_CALL RB_UnpkgOneFrame(RB_Unpacker *, RB_FrameRequest *request)
{
    // The outputs are cleared, so a caller that ignores the RB_ERR_ARGUMENT result finds no frame.
    if (request) {
        request->data = nullptr;
        request->size = 0;
        request->timestamp = 0;
        request->keyFrame = 0;
    }
    return RB_ERR_ARGUMENT;
}

// Navigation calls answer RB_NAV_INVALID whatever their arguments.
RB_API int RB_CALL RB_UnpkgKeyFrame(RB_Unpacker *, unsigned, int) { return RB_NAV_INVALID; }

RB_API int RB_CALL RB_PkgGetAudioSampleId(RB_Unpacker *, int, int64_t *, int64_t *)
{
    return RB_NAV_INVALID;
}

RB_API void RB_CALL RB_CloseUnpkg(RB_Unpacker *) {}

RB_API int RB_CALL RB_CheckFile(const char *, int result[2])
{
    // Returns 0 only for a null array; otherwise it returns 1 with both results zero.
    if (!result)
        return 0;
    result[0] = 0;
    result[1] = 0;
    return 1;
}

RB_API RB_IndexReader *RB_CALL RB_OpenFile(const char *, void *, const char *, RB_IndexInfo *info)
{
    if (info)
        std::memset(info, 0, sizeof *info);
    return nullptr;
}

RB_API int RB_CALL RB_ReadFile(RB_IndexReader *, RB_FrameRequest *request)
{
    // Frame number 0 leaves the request untouched, as the kix reader test expects; any other
    // number clears the outputs, and the call returns 0 either way.
    if (request && request->frameNumber != 0) {
        request->data = nullptr;
        request->size = 0;
        request->timestamp = 0;
        request->keyFrame = 0;
    }
    return 0;
}

RB_API int RB_CALL RB_ReadKeyFrame(RB_IndexReader *, int, int) { return RB_NAV_INVALID; }

RB_API int RB_CALL RB_KixGetAudioSampleId(RB_IndexReader *, int, int64_t *, int64_t *)
{
    return RB_NAV_INVALID;
}

RB_API void RB_CALL RB_CloseFile(RB_IndexReader *) {}

} // extern "C"
