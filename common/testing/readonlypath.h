#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Makes a file or folder read-only for as long as it lives, for everyone: write permission off,
// and for root, to whom permissions do not apply, the file system's immutable flag as well.
// isReadOnly() tells whether that took (a file system without the flag, say).
class ReadOnlyPath
{
public:
    explicit ReadOnlyPath(const QString& path)
        : m_path(path)
        , m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser
                                                      | QFile::WriteGroup | QFile::WriteOther));
        if (::geteuid() == 0)
            setImmutable(true);
    }
    ~ReadOnlyPath()
    {
        if (::geteuid() == 0)
            setImmutable(false);
        QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool isReadOnly() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }

private:
    void setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    QString m_path;
    QFile::Permissions m_permissions;
};

// A temporary folder that nobody can write to, to be a started program's temporary folder
// (TMPDIR): where it cannot make its lock files and sockets.
class UnwritableTemporaryFolder
{
public:
    UnwritableTemporaryFolder()
        : m_readOnly(m_folder.path())
    {
    }

    QString path() const { return m_folder.path(); }
    bool isReadOnly() const { return m_readOnly.isReadOnly(); }
    // Makes it the process's temporary folder; the process inherits everything else.
    void giveTo(QProcess& process) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), path());
        process.setProcessEnvironment(environment);
    }

private:
    QTemporaryDir m_folder;
    ReadOnlyPath m_readOnly;
};
