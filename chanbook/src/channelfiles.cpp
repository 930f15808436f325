#include "channelfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#ifdef Q_OS_WIN
#include <QCryptographicHash>
#include <algorithm>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace WALLGRID {
namespace ChannelFiles {

QString dataDir() { return QStringLiteral("WallgridDB"); }
QString publishedPath() { return QStringLiteral("WallgridDB/Channel.xml"); }
QString readingPath() { return QStringLiteral("WallgridDB/Channel_r.xml"); }
QString writingPath() { return QStringLiteral("WallgridDB/Channel_w.xml"); }

// A holder keeps the lock for a few renames and the reading of at most 32 MiB.
static constexpr std::chrono::milliseconds lockTimeout{2000};

#ifdef Q_OS_WIN

static bool moveFile(const QString& from, const QString& to, DWORD flags)
{
    const QString nativeFrom = QDir::toNativeSeparators(from);
    const QString nativeTo = QDir::toNativeSeparators(to);
    return MoveFileExW(reinterpret_cast<LPCWSTR>(nativeFrom.utf16()),
                       reinterpret_cast<LPCWSTR>(nativeTo.utf16()), flags) != 0;
}

bool renameNoReplace(const QString& from, const QString& to)
{
    return moveFile(from, to, 0);
}

bool renameReplacing(const QString& from, const QString& to)
{
    // Write-through: the move has reached the disk when the call returns.
    return moveFile(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

namespace {

// A file created afresh for writing, closed when it goes.
class ScratchFile
{
public:
    explicit ScratchFile(const QString& path)
    {
        const QString native = QDir::toNativeSeparators(path);
        const auto name = reinterpret_cast<LPCWSTR>(native.utf16());
        DeleteFileW(name); // a link itself, never what it points to
        m_handle = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
    ~ScratchFile()
    {
        if (isOpen())
            CloseHandle(m_handle);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool write(const QByteArray& bytes)
    {
        for (qint64 done = 0; done < bytes.size();) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<qint64>(bytes.size() - done, qint64(1) << 30));
            if (!WriteFile(m_handle, bytes.constData() + done, chunk, &written, nullptr))
                return false;
            done += written;
        }
        return true;
    }
    bool sync() { return FlushFileBuffers(m_handle) != 0; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Renames are written through (see renameReplacing); a folder has no handle to flush.
bool syncFolder(const QString&)
{
    return true;
}

// Links need a privilege to be made on Windows; one planted is still not followed.
bool openRegularFile(const QString& path, QFile& file)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

} // namespace

// A named mutex per folder: a mutex whose holder died is handed on as abandoned.
ProtocolLock::ProtocolLock()
{
    if (!QFileInfo(dataDir()).isDir())
        return;
    const QByteArray folder = QDir(dataDir()).absolutePath().toLower().toUtf8();
    const QString name = QStringLiteral("Local\\WallgridChanbook-")
        + QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex());
    m_mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    if (!m_mutex)
        return;
    const DWORD result = WaitForSingleObject(m_mutex, DWORD(lockTimeout.count()));
    m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

ProtocolLock::~ProtocolLock()
{
    if (m_held)
        ReleaseMutex(m_mutex);
    if (m_mutex)
        CloseHandle(m_mutex);
}

#else

bool renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray nativeFrom = QFile::encodeName(from);
    const QByteArray nativeTo = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, nativeFrom.constData(), AT_FDCWD, nativeTo.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) // the file system does support it: a real failure
        return false;
#endif
    // link() refuses an existing target, which makes link + unlink a no-replace rename.
    if (::link(nativeFrom.constData(), nativeTo.constData()) != 0)
        return false;
    ::unlink(nativeFrom.constData());
    return true;
}

bool renameReplacing(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

namespace {

// A file created afresh for writing, closed when it goes.
class ScratchFile
{
public:
    explicit ScratchFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Unlinking a link removes the link, never what it points to; the exclusive
        // creation then refuses whatever was planted since.
        ::unlink(name.constData());
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    ~ScratchFile()
    {
        if (isOpen())
            ::close(m_fd);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray& bytes)
    {
        for (qint64 done = 0; done < bytes.size();) {
            const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }
    bool sync() { return ::fsync(m_fd) == 0; }

private:
    int m_fd = -1;
};

// Makes the renames in the folder survive a power cut.
bool syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Opens without following a link, and without blocking on a pipe; only a regular file
// is kept open.
bool openRegularFile(const QString& path, QFile& file)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

// flock() on the folder itself: no lock file to leave behind, and the lock goes with
// the descriptor when its holder dies.
ProtocolLock::ProtocolLock()
{
    m_fd = ::open(QFile::encodeName(dataDir()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + lockTimeout;
    while (!(m_held = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ProtocolLock::~ProtocolLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

#endif

bool publishList(const QByteArray& contents)
{
    bool written = false;
    {
        ScratchFile file(writingPath());
        if (!file.isOpen())
            return false;
        written = file.write(contents) && file.sync();
    }
    bool renamed = false;
    if (written) {
        // The writer needs no lock for its own files; taking it keeps the readers'
        // steps whole. A reader may have put the previous list back meanwhile: the
        // rename replaces it.
        const ProtocolLock lock;
        renamed = renameReplacing(writingPath(), publishedPath());
    }
    if (!renamed) {
        QFile::remove(writingPath());
        return false;
    }
    return syncFolder(dataDir());
}

ListSource takeListForReading()
{
    if (renameReplacing(publishedPath(), readingPath()))
        return {readingPath(), true};
    // In a folder nobody can write, no writer publishes and no reader moves a file.
    const bool inPlace = !QFileInfo(dataDir()).isWritable();
    if (inPlace && QFileInfo::exists(publishedPath()))
        return {publishedPath(), false};
    if (QFileInfo::exists(readingPath()))
        return {readingPath(), !inPlace};
    return {};
}

void returnList()
{
    if (!renameNoReplace(readingPath(), publishedPath()) && QFileInfo::exists(publishedPath()))
        QFile::remove(readingPath());
}

ReadStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents)
{
    QFile file;
    if (!openRegularFile(path, file))
        return ReadStatus::Unreadable;
    const qint64 size = file.size();
    if (size > maxSize)
        return ReadStatus::TooLarge;
    contents = file.read(size);
    return ReadStatus::Read;
}

} // namespace ChannelFiles
} // namespace WALLGRID
