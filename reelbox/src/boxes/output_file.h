// A file written through a 32 KiB stdio buffer, with 64-bit positions and write errors that
// leave the logical end of data where it was.
#ifndef REELBOX_OUTPUT_FILE_H
#define REELBOX_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace REELBOX {

class OutputFile
{
public:
    enum Buffering { Buffered, Unbuffered };

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates or truncates the file (read-write, binary).
    bool open(const char *path, Buffering buffering);
    bool isOpen() const { return m_file != nullptr; }

    // Appends at the current position. On failure the error is cleared and the position
    // returns to where the write began, so a later write overwrites any partial bytes.
    bool write(const void *data, size_t size);
    bool seek(uint64_t position);
    // Hands the buffered bytes to the system: they survive the process being killed.
    bool flush();
    uint64_t position() const { return m_position; }
    // Flushes and closes; false if anything could not be written.
    bool close();

    static constexpr size_t kBufferSize = 32 * 1024;

private:
    std::FILE *m_file = nullptr;
    uint64_t m_position = 0;
};

} // namespace REELBOX

#endif
