// Unpacker on arbitrary files: open, every frame of both streams, key-frame searches and
// audio look-ups, the file probe.
#include "fuzz_support.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzzFilePath("unpack.mp4");
    if (!writeFuzzFile(path, data, size))
        return 0;
    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(path.c_str(), &info, 0);
    if (u) {
        // Frames 0 through one past the count are read, so both out-of-range ends are tried;
        // int64_t keeps count + 1 from overflowing.
        readFrames(u, RB_UnpkgOneFrame, RB_STREAM_VIDEO, 0, int64_t(info.videoFrames) + 1);
        readFrames(u, RB_UnpkgOneFrame, RB_STREAM_AUDIO, 0, int64_t(info.audioFrames) + 1);
        // A negative count wraps to a large unsigned value; 0xFFFFFFFFu probes the top of the
        // range.
        const unsigned probes[] = {0u, 1u, unsigned(info.videoFrames) / 2, unsigned(info.videoFrames),
                                   unsigned(info.videoFrames) + 1, 0xFFFFFFFFu};
        for (unsigned n : probes) {
            RB_UnpkgKeyFrame(u, n, 0);
            RB_UnpkgKeyFrame(u, n, 1);
        }
        // The INT_MAX bound keeps the int cast of n from overflowing.
        for (int64_t n = -1; n <= int64_t(info.videoFrames) + 1 && n <= INT_MAX; ++n) {
            int64_t v = 0, a = 0;
            RB_PkgGetAudioSampleId(u, int(n), &v, &a);
        }
        RB_CloseUnpkg(u);
    }
    // The file probe runs whether or not the open succeeded.
    int result[2];
    RB_CheckFile(path.c_str(), result);
    return 0;
}
