/*
 * Reads a regular file at given offsets through a file descriptor, using POSIX pread or a Windows
 * seek-and-read. open replaces any file already open, and every read call names its own offset.
 */
#include "boxes/input_file.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace REELBOX {

namespace {
// Largest single read request; keeps the count within what _read accepts on Windows.
constexpr size_t kMaxChunk = 1u << 30;
} // namespace

InputFile::~InputFile()
{
    close();
}

bool InputFile::open(const char *path)
{
    // Any earlier descriptor is closed first, so a failed open leaves no file open.
    close();
    if (!path)
        return false;
#ifdef _WIN32
    m_fd = ::_open(path, _O_RDONLY | _O_BINARY);
#else
    // O_CLOEXEC keeps the descriptor from passing to child processes.
    m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
#endif
    if (m_fd < 0)
        return false;
    // Directories open on POSIX; they are not media files.
#ifdef _WIN32
    struct _stat64 st;
    const bool regular = ::_fstat64(m_fd, &st) == 0 && (st.st_mode & _S_IFREG);
#else
    struct stat st;
    const bool regular = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
    if (!regular) {
        close();
        return false;
    }
    return true;
}

void InputFile::close()
{
    if (m_fd >= 0) {
#ifdef _WIN32
        ::_close(m_fd);
#else
        ::close(m_fd);
#endif
        // Reset, so a second close or the destructor does nothing.
        m_fd = -1;
    }
}

bool InputFile::size(uint64_t *out) const
{
#ifdef _WIN32
    struct _stat64 st;
    if (m_fd < 0 || ::_fstat64(m_fd, &st) != 0 || st.st_size < 0)
        return false;
#else
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return false;
#endif
    *out = static_cast<uint64_t>(st.st_size);
    return true;
}

long long InputFile::readAt(uint64_t offset, void *buffer, size_t length) const
{
    // Offsets above INT64_MAX cannot be passed as a seek or pread offset.
    if (m_fd < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return -1;
    auto *out = static_cast<unsigned char *>(buffer);
    size_t done = 0;
#ifdef _WIN32
    // The Windows read moves the descriptor's file position, so the seek comes first; the
    // positional POSIX branch needs none.
    if (::_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -1;
    while (done < length) {
        const size_t chunk = length - done < kMaxChunk ? length - done : kMaxChunk;
        const int got = ::_read(m_fd, out + done, static_cast<unsigned>(chunk));
        // End of file or a read error ends the loop, and the bytes read so far are returned, so a
        // partial count is not an error.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
#else
    while (done < length) {
        const size_t chunk = length - done < kMaxChunk ? length - done : kMaxChunk;
        const ssize_t got = ::pread(m_fd, out + done, chunk, static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
#endif
    return static_cast<long long>(done);
}

bool InputFile::readFullyAt(uint64_t offset, void *buffer, size_t length) const
{
    // False for a short read at the end of the file as well as for a failed read.
    return readAt(offset, buffer, length) == static_cast<long long>(length);
}

} // namespace REELBOX
