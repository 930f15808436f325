// Packager on arbitrary frames: random frame shapes, sizes, streams and capture times go
// through RB_PackageOneFrame, then the written MP4 and index are read back. Every sample the
// packager wrote must split into whole NAL units (the unpacker never meets a bad length),
// and every audio frame it accepted must be there.
//
// Input: byte 0 flags (bit 0 H.265, bit 1 audio, bits 2-3 audio codec, bit 4 no index),
// byte 1 frame rate; then records of a kind byte (bits 0-1: 0 video, 1 video without
// start code in front, 2 audio; bits 2-7 unused), a clock byte (0: unknown capture time,
// else a signed step of 10 ms units), a 16-bit big-endian length and that many bytes.
#include "fuzz_support.h"

#include <vector>

namespace {

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool take(size_t n) { return at + n <= size; }
    uint8_t byte() { return data[at++]; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string mp4 = fuzzFilePath("pack.mp4");
    static const std::string kix = fuzzFilePath("pack.kix");
    Input in{data, size};
    if (!in.take(2))
        return 0;
    const uint8_t flags = in.byte();
    RB_VideoParams params = {};
    params.width = 160;
    params.height = 120;
    params.frameRate = float(1 + in.byte() % 60);
    const bool hasAudio = flags & 2;
    const int codecs = (flags & 1 ? RB_VIDEO_H265 : RB_VIDEO_H264) | ((flags >> 2) & 3) % 3;
    RB_Package *package = RB_OpenPackage(&params, 1, hasAudio, mp4.c_str(),
                                         flags & 16 ? nullptr : kix.c_str(), codecs);
    if (!package)
        std::abort();

    int64_t clock = 1700000000000;
    int storedAudio = 0;
    std::vector<uint8_t> frame;
    while (in.take(4)) {
        const int kind = in.byte() & 3;
        const int8_t step = int8_t(in.byte());
        const size_t length = size_t(in.byte()) << 8;
        const size_t n = std::min(length | in.byte(), size - in.at);
        frame.clear();
        if (kind == 0)
            frame.insert(frame.end(), {0, 0, 0, 1});
        frame.insert(frame.end(), data + in.at, data + in.at + n);
        in.at += n;
        clock += int64_t(step) * 10;
        const std::vector<uint8_t> sent = frame;
        RB_PackFrame f = {kind == 2 ? RB_STREAM_AUDIO : RB_STREAM_VIDEO, frame.data(),
                          int(frame.size()), 0, step == 0 ? 0 : clock};
        const int result = RB_PackageOneFrame(package, &f);
        if ((result != 0 && result != 1) || frame != sent)
            std::abort();
        storedAudio += kind == 2 && result == 1;
    }
    RB_ClosePackage(package);

    RB_MediaInfo info;
    RB_Unpacker *u = RB_OpenUnpkg(mp4.c_str(), &info, 0);
    if (u) {
        if (hasAudio && info.audioFrames != storedAudio)
            std::abort();
        for (int k = 1; k <= info.videoFrames; ++k) {
            RB_FrameRequest r = {RB_STREAM_VIDEO, k, nullptr, 0, 0, 0};
            if (RB_UnpkgOneFrame(u, &r) == RB_ERR_NAL_LENGTH)
                std::abort();
        }
        readFrames(u, RB_UnpkgOneFrame, RB_STREAM_AUDIO, 1, info.audioFrames);
        RB_CloseUnpkg(u);
    }
    RB_IndexInfo indexInfo;
    RB_IndexReader *reader = RB_OpenFile(mp4.c_str(), nullptr, kix.c_str(), &indexInfo);
    if (reader) {
        readFrames(reader, RB_ReadFile, RB_STREAM_VIDEO, 1, indexInfo.videoFrames);
        readFrames(reader, RB_ReadFile, RB_STREAM_AUDIO, 1, indexInfo.audioFrames);
        RB_CloseFile(reader);
    }
    return 0;
}
