#include "reelbox.h"

#include <cstdio>

int main()
{
    std::fprintf(stderr, "usage: reelbox pack IN.h264|IN.h265 [--audio alaw|ulaw|amr FILE] "
                         "[--fps N] OUT.mp4 [--index OUT.kix]\n");
    return 2;
}
