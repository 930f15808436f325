// Shared by the fuzz targets. The readers take paths: each fuzz input is written to a file
// of this process first.
#pragma once

#include "reelbox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string fuzzFilePath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/reelbox_fuzz_" + std::to_string(getpid())
        + "_" + name;
}

inline bool writeFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Reads frames first..last of a stream through `read` (RB_UnpkgOneFrame or RB_ReadFile).
// A returned frame is touched at both ends, so that a wrong size shows up under ASan; a
// failed read must have cleared the outputs.
template<typename Handle>
void readFrames(Handle *handle, int (*read)(Handle *, RB_FrameRequest *), int stream, int first,
                int64_t last)
{
    for (int64_t n = first; n <= last && n <= INT32_MAX; ++n) {
        RB_FrameRequest r = {stream, int(n), nullptr, 0, 0, 0};
        if (read(handle, &r) == 1) {
            if (r.size > 0) {
                volatile unsigned char sink = r.data[0] ^ r.data[r.size - 1];
                (void)sink;
            }
        } else if (r.data || r.size) {
            std::abort();
        }
    }
}
