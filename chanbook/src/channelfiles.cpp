#include "channelfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#ifdef Q_OS_WIN
#include <QCryptographicHash>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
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
    return moveFile(from, to, MOVEFILE_REPLACE_EXISTING);
}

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

bool takeListForReading()
{
    renameReplacing(publishedPath(), readingPath());
    return QFileInfo::exists(readingPath());
}

void returnList()
{
    if (!renameNoReplace(readingPath(), publishedPath()) && QFileInfo::exists(publishedPath()))
        QFile::remove(readingPath());
}

ReadStatus readRegularFile(const QString& path, qint64 maxSize, QByteArray& contents)
{
    if (!QFileInfo(path).isFile())
        return ReadStatus::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::Unreadable;
    const qint64 size = file.size();
    if (size > maxSize)
        return ReadStatus::TooLarge;
    contents = file.read(size);
    return ReadStatus::Read;
}

} // namespace ChannelFiles
} // namespace WALLGRID
