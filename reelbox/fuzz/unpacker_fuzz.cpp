// Unpacker on arbitrary files: open, every frame of both streams, key-frame searches and
// audio look-ups, the file probe.
#include "fuzz_file.h"
#include "reelbox.h"

#include <climits>
#include <cstdlib>

namespace {

void readAll(RB_Unpacker *u, int stream, int count)
{
    for (int64_t n = 0; n <= int64_t(count) + 1 && n <= INT_MAX; ++n) {
        RB_FrameRequest r = {stream, int(n), nullptr, 0, 0, 0};
        const int result = RB_UnpkgOneFrame(u, &r);
        if (result == 1 && r.size > 0) {
            // Touch the first and last byte so that a wrong size shows up under ASan.
            volatile unsigned char sink = r.data[0] ^ r.data[r.size - 1];
            (void)sink;
        } else if (result != 1 && (r.data || r.size)) {
            std::abort(); // failures clear the outputs
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzzFilePath("unpack.mp4");
    if (!writeFuzzFile(path, data, size))
        return 0;
    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(path.c_str(), &info, 0);
    if (u) {
        readAll(u, RB_STREAM_VIDEO, info.videoFrames);
        readAll(u, RB_STREAM_AUDIO, info.audioFrames);
        const unsigned probes[] = {0u, 1u, unsigned(info.videoFrames) / 2, unsigned(info.videoFrames),
                                   unsigned(info.videoFrames) + 1, 0xFFFFFFFFu};
        for (unsigned n : probes) {
            RB_UnpkgKeyFrame(u, n, 0);
            RB_UnpkgKeyFrame(u, n, 1);
        }
        for (int64_t n = -1; n <= int64_t(info.videoFrames) + 1 && n <= INT_MAX; ++n) {
            int64_t v = 0, a = 0;
            RB_PkgGetAudioSampleId(u, int(n), &v, &a);
        }
        RB_CloseUnpkg(u);
    }
    int result[2];
    RB_CheckFile(path.c_str(), result);
    return 0;
}
