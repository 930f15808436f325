// reelbox: command-line front end of the Reelbox library.
//   reelbox pack IN.h264|IN.h265 [--audio alaw|ulaw|amr FILE] [--fps N] OUT.mp4 [--index OUT.kix]
//   reelbox repair IN.mp4 [--index IN.kix] OUT.mp4
// The elementary stream is split into access units here and every unit goes through the
// library's public interface, as a recorder would feed it.
#include "access_units.h"
#include "command_line.h"
#include "picture_order.h"
#include "picture_size.h"
#include "reader_commands.h"
#include "repair_command.h"
#include "reelbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using REELBOX::VideoCodec;

// Settings for pack as parsePackArguments fills them. An empty audioCodec and audioFile mean a
// video-only package, an empty index means no index file is written, and fps stays 25 unless --fps
// is given.
struct PackOptions {
    std::string input;
    std::string output;
    std::string index;
    std::string audioCodec;
    std::string audioFile;
    double fps = 25;
};

// The size test runs first, so a suffix longer than s is rejected before compare gets a start
// position that would wrap around below zero.
bool endsWith(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// An empty string, or what is wrong with the arguments.
std::string parsePackArguments(int argc, char **argv, PackOptions &o)
{
    std::vector<std::string> positional;
    // Scanning starts at argv[2] because argv[1] is the command word. Options may come before,
    // between or after the two positional names, and each option consumes its own values by
    // advancing i.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--audio") {
            // --audio takes the next two words, so i+2 must still be an index. With argc 5 and
            // --audio at i=3, only argv[4] follows, so this fails.
            if (i + 2 >= argc)
                return "--audio needs a codec (alaw, ulaw or amr) and a file";
            o.audioCodec = argv[++i];
            o.audioFile = argv[++i];
            if (o.audioCodec != "alaw" && o.audioCodec != "ulaw" && o.audioCodec != "amr")
                return "--audio: unknown codec '" + o.audioCodec + "' (alaw, ulaw or amr)";
        } else if (arg == "--fps") {
            if (i + 1 >= argc)
                return "--fps needs a frame rate";
            const char *value = argv[++i];
            char *end = nullptr;
            // strtod leaves end at value when nothing parses, and short of the terminator when
            // text trails, as in 25x. The range test is written negated so that a NaN fails it as
            // well.
            o.fps = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(o.fps > 0 && o.fps <= 1000))
                return std::string("--fps: '") + value +
                       "' is not a frame rate above 0 and at most 1000";
        } else if (arg == "--index") {
            if (i + 1 >= argc)
                return "--index needs a file";
            o.index = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (positional.size() == 2) {
            return "unexpected argument '" + arg + "'";
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return "pack needs an input stream and an output file";
    if (positional.size() == 1)
        return "pack needs an output file after '" + positional[0] + "'";
    o.input = positional[0];
    o.output = positional[1];
    return {};
}

// Appends the whole file to bytes in 64 KiB reads. It returns false when the file will not open or
// a read error ended the loop; in that case bytes may already hold part of the file.
bool readFile(const std::string &path, std::vector<uint8_t> &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// One audio frame as a slice of the loaded audio bytes, with the playing time that advances the
// audio clock in pack.
struct AudioFrame {
    size_t offset;
    size_t size;
    int durationMs;
};

// G.711: 40 ms frames of 320 bytes. AMR (RFC 4867 storage format): one 20 ms frame per
// table-of-contents byte, sized by its frame type.
std::vector<AudioFrame> splitAudio(const std::string &codec, const std::vector<uint8_t> &bytes)
{
    std::vector<AudioFrame> frames;
    // Every codec other than amr is cut into fixed 320-byte slices, and the last one may be
    // shorter: 1000 bytes give 320, 320, 320 and 40. With no --audio, the codec and bytes are
    // empty and no frames result.
    if (codec != "amr") {
        for (size_t at = 0; at < bytes.size(); at += 320)
            frames.push_back({at, std::min<size_t>(320, bytes.size() - at), 40});
        return frames;
    }
    static const uint8_t kAmrSizes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    const char magic[] = "#!AMR\n";
    // The six-byte file header is skipped only when it is present; otherwise parsing starts at
    // byte 0.
    size_t at = bytes.size() >= 6 && std::memcmp(bytes.data(), magic, 6) == 0 ? 6 : 0;
    while (at < bytes.size()) {
        // Bits 3 to 6 of the header byte pick a table entry, and the frame spans that entry plus
        // the header byte itself. For example, header 0x3C picks index 7.
        const size_t size = 1 + kAmrSizes[(bytes[at] >> 3) & 0x0F];
        // A frame cut short by the end of the file is dropped, and parsing stops there.
        if (at + size > bytes.size())
            break;
        frames.push_back({at, size, 20});
        at += size;
    }
    return frames;
}

VideoCodec codecOf(const std::string &path)
{
    for (const char *ext : {".h265", ".265", ".hevc"}) {
        if (endsWith(path, ext))
            return VideoCodec::H265;
    }
    return VideoCodec::H264;
}

// The picture size from the first SPS of the stream.
bool streamPictureSize(VideoCodec codec, const std::vector<uint8_t> &bytes, int *w, int *h)
{
    // Only the first SPS is parsed. If pictureSize fails on it, later SPS units are not tried.
    for (const REELBOX::NalSpan &nal : REELBOX::splitNalUnits(bytes.data(), bytes.size())) {
        const int type = REELBOX::nal::type(codec, bytes[nal.begin]);
        const int spsType = codec == VideoCodec::H264 ? REELBOX::nal::kH264Sps
                                                      : REELBOX::nal::kH265Sps;
        if (type == spsType)
            return REELBOX::pictureSize(codec, &bytes[nal.begin], nal.end - nal.begin, w, h);
    }
    return false;
}

// std::time has whole-second resolution, so the start time is always a multiple of 1000 ms.
int64_t wallClockMs()
{
    return int64_t(std::time(nullptr)) * 1000;
}

int pack(const PackOptions &o)
{
    std::vector<uint8_t> video;
    // Both inputs are checked before anything is read. On failure this returns 1 without printing
    // a message of its own here.
    if (!canOpen(o.input.c_str()) || (!o.audioFile.empty() && !canOpen(o.audioFile.c_str())))
        return 1;
    if (!readFile(o.input, video)) {
        std::fprintf(stderr, "reelbox: cannot read %s\n", o.input.c_str());
        return 1;
    }
    std::vector<uint8_t> audio;
    if (!o.audioFile.empty() && !readFile(o.audioFile, audio)) {
        std::fprintf(stderr, "reelbox: cannot read %s\n", o.audioFile.c_str());
        return 1;
    }
    const VideoCodec codec = codecOf(o.input);
    const std::vector<REELBOX::ByteSpan> units =
        REELBOX::splitAccessUnits(codec, video.data(), video.size());
    const std::vector<AudioFrame> audioFrames = splitAudio(o.audioCodec, audio);
    // Capture times follow the presentation order; frames are sent in decode order.
    const std::vector<size_t> presented = REELBOX::presentationOrder(codec, video.data(), units);

    RB_VideoParams params = {};
    if (!streamPictureSize(codec, video, &params.width, &params.height)) {
        std::fprintf(stderr, "reelbox: no readable sequence parameter set in %s\n",
                     o.input.c_str());
        return 1;
    }
    params.frameRate = float(o.fps);
    int codecs = codec == VideoCodec::H265 ? RB_VIDEO_H265 : RB_VIDEO_H264;
    if (o.audioCodec == "alaw")
        codecs |= RB_AUDIO_ALAW;
    else if (o.audioCodec == "ulaw")
        codecs |= RB_AUDIO_ULAW;
    else
        codecs |= RB_AUDIO_AMR;

    // Opens one video stream and either zero or one audio stream. A null index path asks for no
    // index file.
    RB_Package *package = RB_OpenPackage(&params, 1, o.audioCodec.empty() ? 0 : 1,
                                         o.output.c_str(),
                                         o.index.empty() ? nullptr : o.index.c_str(), codecs);
    if (!package) {
        std::fprintf(stderr, "reelbox: cannot create %s\n", o.output.c_str());
        return 1;
    }

    // Video and audio interleaved by decode time.
    const int64_t start = wallClockMs();
    // Time of the n-th frame, rounded to the nearest millisecond: at 30 fps, frame 1 falls at
    // 33.33 ms and becomes start + 33.
    auto frameTime = [&](size_t n) { return start + int64_t(double(n) * 1000.0 / o.fps + 0.5); };
    std::vector<uint8_t> frame;
    size_t nextVideo = 0, nextAudio = 0, storedVideo = 0, storedAudio = 0;
    int64_t audioTime = start;
    // Merges the two queues by time, and video wins ties. At 25 fps with 20 ms AMR frames, the
    // order from start is video 0, audio 0, audio 20, video 40.
    while (nextVideo < units.size() || nextAudio < audioFrames.size()) {
        const int64_t videoTime = frameTime(nextVideo);
        const bool takeVideo = nextVideo < units.size() &&
                               (nextAudio >= audioFrames.size() || videoTime <= audioTime);
        RB_PackFrame f = {};
        if (takeVideo) {
            // The stored timestamp comes from the unit's position in presentation order, while the
            // interleaving test above uses its decode position.
            f.timestamp = frameTime(presented[nextVideo]);
            const REELBOX::ByteSpan &u = units[nextVideo++];
            // The library wants a writable frame that opens with a 4-byte start code.
            frame.assign(video.begin() + long(u.begin), video.begin() + long(u.end));
            // A unit that opens with a three-byte start code has 1 at index 2, and one zero byte
            // in front turns it into the four-byte form. A unit that already has four bytes has 0
            // there and is left as it is.
            if (frame.size() > 3 && frame[2] == 1)
                frame.insert(frame.begin(), 0);
            f.streamType = RB_STREAM_VIDEO;
        } else {
            const AudioFrame &a = audioFrames[nextAudio++];
            frame.assign(audio.begin() + long(a.offset), audio.begin() + long(a.offset + a.size));
            f.streamType = RB_STREAM_AUDIO;
            f.timestamp = audioTime;
            audioTime += a.durationMs;
        }
        f.data = frame.data();
        f.size = int(frame.size());
        // Only frames the library accepts with 1 are counted. Rejected frames are skipped, and the
        // loop continues.
        if (RB_PackageOneFrame(package, &f) == 1)
            ++(takeVideo ? storedVideo : storedAudio);
    }
    RB_ClosePackage(package);
    std::printf("%s: %zu of %zu video frames, %zu of %zu audio frames\n", o.output.c_str(),
                storedVideo, units.size(), storedAudio, audioFrames.size());
    // The exit status is 0 only when every video unit and every audio frame was stored.
    return storedVideo == units.size() && storedAudio == audioFrames.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || asksForHelp(argc, argv)) {
        std::fputs(kReelboxUsage, stdout);
        return 0;
    }
    if (command == "pack") {
        PackOptions options;
        const std::string error = parsePackArguments(argc, argv, options);
        return error.empty() ? pack(options) : usageError(error);
    }
    if (command == "info")
        return runInfoCommand(argc - 1, argv + 1);
    if (command == "cat")
        return runCatCommand(argc - 1, argv + 1);
    if (command == "repair")
        return runRepairCommand(argc - 1, argv + 1);
    return usageError("unknown command '" + command + "'");
}
