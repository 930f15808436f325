#include "reader_commands.h"
#include "reelbox.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0)
        return runInfoCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "cat") == 0)
        return runCatCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: reelbox pack IN.h264|IN.h265 [--audio alaw|ulaw|amr FILE] "
                         "[--fps N] OUT.mp4 [--index OUT.kix]\n");
    return 2;
}
