// The exported packager functions (being written; they refuse every call for now).
#include "reelbox.h"

extern "C" {

RB_API RB_Package *RB_CALL RB_OpenPackage(const RB_VideoParams *, int, int, const char *,
                                          const char *, RB_CodecType)
{
    return nullptr;
}

RB_API int RB_CALL RB_PackageOneFrame(RB_Package *, RB_PackFrame *) { return 0; }

RB_API void RB_CALL RB_ClosePackage(RB_Package *) {}

} // extern "C"
