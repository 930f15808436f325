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
    // Hands the bytes written so far to the system once the file reaches the next page
    // boundary (at once when it is on one): the buffer's later writes then stay page-aligned,
    // which unaligned ones would cost (partial pages) on every write.
    void handOverAtNextPage();
    // Whether no hand-over asked for is still waiting.
    bool handedOver() const { return m_handOverAt == 0; }
    uint64_t position() const { return m_position; }
    // Flushes and closes; false if anything could not be written.
    bool close();

    static constexpr size_t kBufferSize = 32 * 1024;
    static constexpr uint64_t kPageSize = 4096;

private:
    bool writeThrough(const uint8_t *data, size_t size);

    std::FILE *m_file = nullptr;
    uint64_t m_position = 0;
    uint64_t m_handOverAt = 0; // page boundary where the bytes before go out; 0: none asked
};

} // namespace REELBOX

#endif
