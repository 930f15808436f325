/*
 * Shared command-line helpers for the reelbox subcommands: the usage text, a usage-error printer,
 * a help check, a parser for commands that take "--index FILE" and plain arguments, and an open
 * check that reports failures on stderr. A caller parses first, returns usageError's 2 for any
 * non-empty message, and then checks its files with canOpen.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char kReelboxUsage[] =
    "usage: reelbox pack IN.h264|IN.h265 [--audio alaw|ulaw|amr FILE] [--fps N] OUT.mp4 "
    "[--index OUT.kix]\n"
    "       reelbox info FILE.mp4 [--index FILE.kix]\n"
    "       reelbox cat FILE.mp4 [--index FILE.kix] > OUT.h264\n"
    "       reelbox repair IN.mp4 [--index IN.kix] OUT.mp4\n"
    "       reelbox --help\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

int usageError(const std::string &message)
{
    std::fprintf(stderr, "reelbox: %s (see reelbox --help)\n", message.c_str());
    return 2;
}

bool asksForHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

std::string parseIndexArguments(int argc, char **argv, size_t most, std::vector<std::string> *plain,
                                std::string *index)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--index") {
            // "--index" as the last argument has no file after it, so it is reported as an error
            // rather than read as an empty index path.
            if (i + 1 >= argc)
                return "--index needs a file";
            *index = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Only arguments longer than one character that start with '-' count as options, so a
            // lone "-" is kept as a plain argument.
            return "unknown option '" + arg + "'";
        } else if (plain->size() == most) {
            return "unexpected argument '" + arg + "'";
        } else {
            plain->push_back(arg);
        }
    }
    return {};
}

bool canOpen(const char *path)
{
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        // errno is copied first because the fprintf below may overwrite it.
        const int error = errno;
        std::fprintf(stderr, "reelbox: cannot open %s: %s\n", path, std::strerror(error));
        return false;
    }
    std::fclose(f);
    return true;
}
