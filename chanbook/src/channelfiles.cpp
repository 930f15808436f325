#include "channelfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace WALLGRID {
namespace ChannelFiles {

QString dataDir() { return QStringLiteral("WallgridDB"); }
QString publishedPath() { return QStringLiteral("WallgridDB/Channel.xml"); }
QString readingPath() { return QStringLiteral("WallgridDB/Channel_r.xml"); }
QString writingPath() { return QStringLiteral("WallgridDB/Channel_w.xml"); }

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

#endif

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
