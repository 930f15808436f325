/*
 * Implements the info and cat subcommands on top of the RB_ reader calls. Both parse FILE.mp4 and
 * an optional --index in the same way and check that every named file opens. info opens the MP4
 * with RB_OpenUnpkg, prints the media and track summary and, with an index, the index summary. cat
 * writes the bytes of every video frame to stdout, through the index reader when --index is given
 * and through the unpacker otherwise. Exit codes follow the usage text: 0 done, 1 failed, 2 wrong
 * usage.
 */
#include "reader_commands.h"

#include "command_line.h"
#include "reelbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// mediaPath and indexPath point into the strings of the same object, so in a copy of it they still
// point at the source object's strings.
struct ReadArguments
{
    const char *mediaPath = nullptr; // into `plain`
    const char *indexPath = nullptr; // into `index`, null without --index
    std::vector<std::string> plain;
    std::string index;
};

// FILE.mp4 and an optional --index FILE.kix, in any order. An empty string, or what is wrong
// with the arguments.
std::string parseReadArguments(int argc, char **argv, ReadArguments *out)
{
    // Allows one plain argument, so a second file is reported as unexpected.
    const std::string error = parseIndexArguments(argc, argv, 1, &out->plain, &out->index);
    if (!error.empty())
        return error;
    if (out->plain.empty())
        return std::string(argv[0]) + " needs an MP4 file";
    out->mediaPath = out->plain[0].c_str();
    out->indexPath = out->index.empty() ? nullptr : out->index.c_str();
    return {};
}

// Both files can be opened; if not, says which cannot.
bool canOpenFiles(const ReadArguments &args)
{
    return canOpen(args.mediaPath) && (!args.indexPath || canOpen(args.indexPath));
}

// Turns a fixed-size code field that may lack a terminator into a string, stopping after n bytes
// or at the first zero byte; an empty code prints as "-".
std::string code(const char *bytes, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n && bytes[i]; ++i)
        s += bytes[i];
    return s.empty() ? "-" : s;
}

int countKeyFrames(RB_Unpacker *unpacker, int *first)
{
    int count = 0;
    *first = RB_UnpkgKeyFrame(unpacker, 0, 1);
    // Each call starts from the previous key frame number, and counting goes on while the result
    // is positive; *first keeps the first result even when it is 0 or negative.
    for (int k = *first; k > 0; k = RB_UnpkgKeyFrame(unpacker, static_cast<unsigned>(k), 1))
        ++count;
    return count;
}

// Frames come in decode order; with B-frames the last of them is not the one shown last.
// No stream reorders deeper than the largest picture buffer H.264 and H.265 allow (16
// frames), so the latest presentation time lies among the last 17 frames. False when the
// last frame cannot be read.
bool latestVideoTime(RB_Unpacker *unpacker, int frames, long long *latest)
{
    constexpr int kReorderDepth = 16;
    bool lastReadable = false, any = false;
    *latest = 0;
    // Checks at most 17 frames, from the last down to frames - 16, or fewer when the track is
    // shorter, and skips any it cannot read. For example, 100 frames checks 100 down to 84.
    for (int n = frames; n > 0 && n >= frames - kReorderDepth; --n) {
        RB_FrameRequest request = {};
        request.streamType = RB_STREAM_VIDEO;
        request.frameNumber = n;
        if (RB_UnpkgOneFrame(unpacker, &request) != RB_FRAME_OK)
            continue;
        const long long time = static_cast<long long>(request.timestamp);
        *latest = any ? std::max(*latest, time) : time;
        any = true;
        lastReadable = lastReadable || n == frames;
    }
    return lastReadable;
}

void printTrackSummary(RB_Unpacker *unpacker, const RB_MediaInfo &info)
{
    if (info.videoFrames > 0) {
        int firstKey = 0;
        const int keys = countKeyFrames(unpacker, &firstKey);
        long long latest = 0;
        const bool lastReadable = latestVideoTime(unpacker, info.videoFrames, &latest);
        std::printf("video track: %d frames, %d key frames (first %d), latest frame shown at "
                    "%lld ms%s\n",
                    info.videoFrames, keys, firstKey, latest,
                    lastReadable ? "" : " (last frame unreadable)");
    }
    if (info.audioFrames > 0) {
        RB_FrameRequest request = {};
        request.streamType = RB_STREAM_AUDIO;
        request.frameNumber = info.audioFrames;
        RB_UnpkgOneFrame(unpacker, &request);
        std::printf("audio track: %d frames, last frame at %lld ms\n", info.audioFrames,
                    static_cast<long long>(request.timestamp));
    }
}

int printIndexInfo(const ReadArguments &args)
{
    RB_IndexInfo info;
    // The index reader is opened only to print its summary and is closed again right after.
    RB_IndexReader *reader = RB_OpenFile(args.mediaPath, nullptr, args.indexPath, &info);
    if (!reader) {
        std::fprintf(stderr, "reelbox: cannot read index %s\n", args.indexPath);
        return 1;
    }
    std::printf("index: video %s %s %dx%d %.3f fps, %d frames on disk; audio %s %s, %d frames "
                "on disk\n",
                info.hasVideo ? "yes" : "no", code(info.videoCodec, 4).c_str(), info.width,
                info.height, info.frameRate, info.videoFrames, info.hasAudio ? "yes" : "no",
                code(info.audioCodec, 4).c_str(), info.audioFrames);
    RB_CloseFile(reader);
    return 0;
}

bool writeAll(const unsigned char *data, int size)
{
    // A size that is not positive writes nothing and counts as success.
    return size <= 0 || std::fwrite(data, 1, static_cast<size_t>(size), stdout) == size_t(size);
}

// Frames 1..count through `read`; stops at the first frame that cannot be read.
template<typename Handle, typename ReadFn>
int catFrames(Handle *handle, int count, ReadFn read)
{
    // Handle and ReadFn let this loop run either over an RB_Unpacker with RB_UnpkgOneFrame or over
    // an RB_IndexReader with RB_ReadFile.
    for (int n = 1; n <= count; ++n) {
        RB_FrameRequest request = {};
        request.streamType = RB_STREAM_VIDEO;
        request.frameNumber = n;
        const int result = read(handle, &request);
        if (result != RB_FRAME_OK) {
            std::fprintf(stderr, "reelbox: video frame %d cannot be read (%d)\n", n, result);
            return 1;
        }
        if (!writeAll(request.data, request.size)) {
            std::fprintf(stderr, "reelbox: write error\n");
            return 1;
        }
    }
    // Buffered output can still fail when it is flushed, so the exit code also depends on fflush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int runInfoCommand(int argc, char **argv)
{
    ReadArguments args;
    const std::string error = parseReadArguments(argc, argv, &args);
    if (!error.empty())
        return usageError(error);
    if (!canOpenFiles(args))
        return 1;
    RB_MediaInfo info;
    RB_Unpacker *unpacker = RB_OpenUnpkg(args.mediaPath, &info, 0);
    if (!unpacker) {
        std::fprintf(stderr, "reelbox: %s is not an MP4 file this reader can read\n",
                     args.mediaPath);
        // When the MP4 itself cannot be read, an index still has its summary printed, and that
        // result becomes the exit code.
        return args.indexPath ? printIndexInfo(args) : 1;
    }
    std::printf("file: %s\n", args.mediaPath);
    std::printf("video: %s %dx%d, %d frames, %.3f fps\n", code(info.videoType, 8).c_str(),
                info.width, info.height, info.videoFrames, info.frameRate);
    std::printf("audio: %s, %d frames\n", code(info.audioType, 8).c_str(), info.audioFrames);
    printTrackSummary(unpacker, info);
    RB_CloseUnpkg(unpacker);
    // With an index, the exit code is that of the index summary, which is 1 if the index cannot be
    // read.
    return args.indexPath ? printIndexInfo(args) : 0;
}

int runCatCommand(int argc, char **argv)
{
    ReadArguments args;
    const std::string error = parseReadArguments(argc, argv, &args);
    if (!error.empty())
        return usageError(error);
    if (!canOpenFiles(args))
        return 1;
#ifdef _WIN32
    // On Windows, stdout is switched to binary so frame bytes are written without newline
    // translation.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // With --index, frames are read through the index reader, and the frame count comes from the
    // index info.
    if (args.indexPath) {
        RB_IndexInfo info;
        RB_IndexReader *reader = RB_OpenFile(args.mediaPath, nullptr, args.indexPath, &info);
        if (!reader) {
            std::fprintf(stderr, "reelbox: cannot open %s with index %s\n", args.mediaPath,
                         args.indexPath);
            return 1;
        }
        const int rc = catFrames(reader, info.videoFrames, RB_ReadFile);
        RB_CloseFile(reader);
        return rc;
    }
    RB_MediaInfo info;
    RB_Unpacker *unpacker = RB_OpenUnpkg(args.mediaPath, &info, 0);
    if (!unpacker) {
        std::fprintf(stderr, "reelbox: cannot open %s\n", args.mediaPath);
        return 1;
    }
    const int rc = catFrames(unpacker, info.videoFrames, RB_UnpkgOneFrame);
    RB_CloseUnpkg(unpacker);
    return rc;
}
