/*
 * Wraps a stdio stream and keeps its own 64-bit position. write() either advances that position by
 * the whole size or puts the stream back where the write began. A hand-over asked for by
 * handOverAtNextPage() is carried out inside writeThrough() when a write reaches the pending
 * boundary. seek() and close() drop any hand-over still waiting.
 */
#include "boxes/output_file.h"

namespace REELBOX {

namespace {

int seekTo(std::FILE *file, uint64_t position)
{
#ifdef _WIN32
    return _fseeki64(file, int64_t(position), SEEK_SET);
#else
    return fseeko(file, off_t(position), SEEK_SET);
#endif
}

} // namespace

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::open(const char *path, Buffering buffering)
{
    // Closing first lets an open object be reopened without leaving its old stream open.
    close();
    // Created with mode 0666 (less the umask) and truncated. Write-only: nothing is read
    // back, and an update-mode stream costs glibc a seek at every buffer flush.
    m_file = std::fopen(path, "wb");
    if (!m_file)
        return false;
    if (buffering == Unbuffered)
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    else
        std::setvbuf(m_file, nullptr, _IOFBF, kBufferSize);
    m_position = 0;
    return true;
}

bool OutputFile::write(const void *data, size_t size)
{
    if (!m_file)
        return false;
    if (size == 0)
        return true;
    const uint64_t start = m_position;
    if (writeThrough(static_cast<const uint8_t *>(data), size))
        return true;
    // Clearing the error and seeking back to the start leave m_position unchanged, so the next
    // write lands where this one began.
    std::clearerr(m_file);
    m_position = start;
    seekTo(m_file, m_position);
    return false;
}

// The bytes up to a hand-over boundary, the hand-over, then the rest.
bool OutputFile::writeThrough(const uint8_t *data, size_t size)
{
    // Example: at position 5000 with the boundary at 8192, a 4000-byte write sends 3192 bytes,
    // flushes, then writes the other 808. A write that ends exactly on the boundary flushes too.
    if (m_handOverAt != 0 && size >= m_handOverAt - m_position) {
        const size_t first = size_t(m_handOverAt - m_position);
        if (std::fwrite(data, 1, first, m_file) != first || std::fflush(m_file) != 0)
            return false;
        m_position += first;
        m_handOverAt = 0;
        data += first;
        size -= first;
    }
    if (size > 0 && std::fwrite(data, 1, size, m_file) != size)
        return false;
    m_position += size;
    return true;
}

void OutputFile::handOverAtNextPage()
{
    if (!m_file)
        return;
    // Rounds up to a multiple of 4096: 5000 gives 8192, and 8192 stays 8192. Position 0 also
    // flushes at once, which is why 0 can mean that no hand-over was asked for.
    const uint64_t boundary = (m_position + kPageSize - 1) / kPageSize * kPageSize;
    if (boundary == m_position) {
        flush();
        m_handOverAt = 0;
    } else {
        m_handOverAt = boundary;
    }
}

bool OutputFile::seek(uint64_t position)
{
    // A seek writes out the buffer first.
    if (!m_file || seekTo(m_file, position) != 0) {
        if (m_file)
            std::clearerr(m_file);
        return false;
    }
    m_position = position;
    // The pending boundary was measured from the old position.
    m_handOverAt = 0;
    return true;
}

bool OutputFile::flush()
{
    if (!m_file)
        return false;
    if (std::fflush(m_file) == 0)
        return true;
    std::clearerr(m_file);
    return false;
}

bool OutputFile::close()
{
    if (!m_file)
        return true;
    const bool ok = std::fflush(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_handOverAt = 0;
    return ok && closed;
}

} // namespace REELBOX
