// Read-only file with positioned reads, shared by the MP4 and the index readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace REELBOX {

class InputFile
{
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    bool open(const char *path);
    void close();

    // Current size of the file; files that are still being written grow between calls.
    bool size(uint64_t *out) const;

    // Reads up to `length` bytes at `offset`. Returns the number of bytes read, 0 at the end
    // of the file, or -1 when the position cannot be reached (seek failure).
    long long readAt(uint64_t offset, void *buffer, size_t length) const;

    // True when exactly `length` bytes were read.
    bool readFullyAt(uint64_t offset, void *buffer, size_t length) const;

private:
    int m_fd = -1;
};

} // namespace REELBOX
