/*
 * Runs the repair subcommand. It takes the damaged MP4 and the output path, and falls back to the
 * index file beside the MP4 when --index is absent. It checks that both inputs can be opened, then
 * hands the three paths to RB_RepairFile. The library fills a two-entry frame count, and report
 * turns the result code into a message and an exit status.
 */
#include "repair_command.h"

#include "command_line.h"
#include "reelbox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct RepairArguments
{
    std::string media;
    std::string index;
    std::string output;
};

// IN.mp4 and OUT.mp4 in this order, and --index anywhere. An empty string, or what is wrong
// with the arguments.
std::string parseRepairArguments(int argc, char **argv, RepairArguments *out)
{
    std::vector<std::string> positional;
    const std::string error = parseIndexArguments(argc, argv, 2, &positional, &out->index);
    if (!error.empty())
        return error;
    if (positional.empty())
        return "repair needs an MP4 file and an output file";
    if (positional.size() == 1)
        return "repair needs an output file after '" + positional[0] + "'";
    out->media = positional[0];
    out->output = positional[1];
    return {};
}

// The index the packager was told to write beside IN.mp4: IN.kix.
std::string indexBeside(const std::string &media)
{
    // The extension is the part after the last dot, but only when that dot lies after the last
    // slash or backslash: a/b.mp4 gives a/b.kix, while dir.v2/clip gives dir.v2/clip.kix.
    const size_t slash = media.find_last_of("/\\");
    const size_t dot = media.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? media.substr(0, dot) : media) + ".kix";
}

// frames holds the video count, then the audio count, as RB_RepairFile filled them. A file that
// needed no repair still exits with 0, and any result not listed falls through to the
// write-failure message.
int report(int result, const RepairArguments &a, const int frames[2])
{
    switch (result) {
    case RB_REPAIR_DONE:
        std::printf("%s: %d video frames, %d audio frames from %s\n", a.output.c_str(), frames[0],
                    frames[1], a.media.c_str());
        return 0;
    case RB_REPAIR_NOT_NEEDED:
        std::printf("%s has its movie box: nothing to repair, %s not written\n", a.media.c_str(),
                    a.output.c_str());
        return 0;
    case RB_REPAIR_NO_FRAMES:
        std::fprintf(stderr, "reelbox: %s lists no video frame whose bytes are in %s\n",
                     a.index.c_str(), a.media.c_str());
        return 1;
    case RB_REPAIR_BAD_MEDIA:
        std::fprintf(stderr, "reelbox: %s is not an MP4 file with media data\n", a.media.c_str());
        return 1;
    case RB_REPAIR_BAD_INDEX:
        std::fprintf(stderr, "reelbox: %s is damaged or not the frame index of %s\n",
                     a.index.c_str(), a.media.c_str());
        return 1;
    default:
        std::fprintf(stderr, "reelbox: cannot write %s\n", a.output.c_str());
        return 1;
    }
}

} // namespace

int runRepairCommand(int argc, char **argv)
{
    RepairArguments args;
    const std::string error = parseRepairArguments(argc, argv, &args);
    if (!error.empty())
        return usageError(error);
    if (args.index.empty())
        args.index = indexBeside(args.media);
    // Both input paths are checked before the library is called; the output path is not checked
    // here.
    if (!canOpen(args.media.c_str()) || !canOpen(args.index.c_str()))
        return 1;
    int frames[2] = {0, 0};
    const int result = RB_RepairFile(args.media.c_str(), args.index.c_str(), args.output.c_str(), frames);
    return report(result, args, frames);
}
