#pragma once

#include "chanbook.h"
#include "channellists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace WALLGRID {

// Readable failure messages for QCOMPARE.
inline char* toString(const GroupInfo& group)
{
    return QTest::toString(QStringLiteral("Group(%1, %2, parent %3)").arg(group.groupUid, group.groupName, group.parentGroupUid));
}

inline char* toString(const ChannelInfo& channel)
{
    return QTest::toString(QStringLiteral("Channel(%1, %2, %3, group %4)")
                               .arg(channel.deviceId).arg(channel.channelIndex).arg(channel.channelName, channel.groupUid));
}

inline Chanbook& chanbook()
{
    return ZOCOMMON::ZoSingleton<Chanbook>::_instance();
}

inline void publish(const ChannelList& list)
{
    chanbook().beginWrite();
    chanbook().addAllGroups(list.groups);
    chanbook().addAllChannels(list.channels);
    chanbook().endWrite();
}

// The list as the getters return it now.
inline ChannelList loadedList()
{
    ChannelList list;
    chanbook().getAllGroups(list.groups);
    chanbook().getAllChannels(list.channels);
    return list;
}

// One whole read cycle; `loaded` tells what beginRead returned.
inline ChannelList readList(bool* loaded = nullptr)
{
    const bool ok = chanbook().beginRead();
    if (loaded)
        *loaded = ok;
    const ChannelList list = loadedList();
    chanbook().endRead();
    return list;
}

// A read cycle on a thread with a 1 MiB stack, the default of a Windows main thread.
inline ChannelList readListOnSmallStack(bool* loaded = nullptr)
{
    ChannelList list;
    const std::unique_ptr<QThread> thread(QThread::create([&list, loaded] { list = readList(loaded); }));
    thread->setStackSize(1024 * 1024);
    thread->start();
    thread->wait();
    return list;
}

// Runs each test in a fresh directory that holds the "WallgridDB" folder; Chanbook
// resolves its paths against the current directory at every call.
class WorkingDirectory
{
public:
    WorkingDirectory()
        : m_previous(QDir::currentPath())
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QDir().mkpath(QStringLiteral("WallgridDB"));
    }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }

    static QString published() { return QStringLiteral("WallgridDB/Channel.xml"); }
    static QString reading() { return QStringLiteral("WallgridDB/Channel_r.xml"); }
    static QString writing() { return QStringLiteral("WallgridDB/Channel_w.xml"); }

    // The names of the files in "WallgridDB", sorted.
    static QStringList files()
    {
        return QDir(QStringLiteral("WallgridDB")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

#ifdef Q_OS_LINUX
// A file system mounted for this test process and its children only: the first mount
// takes the process into a mount namespace of its own, which dies with it. Unmounted
// when it goes. Mounting needs root (as in the test containers); elsewhere the
// factories return none and the test skips.
class TestMount
{
public:
    // A tmpfs of `kib` KiB on `path`, to fill up.
    static std::unique_ptr<TestMount> smallFileSystem(const QString& path, int kib)
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        return mount(path, "tmpfs", MS_NOSUID | MS_NODEV, options.constData());
    }

    // `path` bound onto itself, read-only.
    static std::unique_ptr<TestMount> readOnly(const QString& path)
    {
        std::unique_ptr<TestMount> bound = mount(path, nullptr, MS_BIND, nullptr);
        if (bound && ::mount(nullptr, bound->m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return nullptr;
        return bound;
    }

    ~TestMount() { ::umount2(m_path.constData(), MNT_DETACH); }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

private:
    explicit TestMount(QByteArray path)
        : m_path(std::move(path))
    {
    }

    static bool ownNamespace()
    {
        static const bool entered = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return entered;
    }

    static std::unique_ptr<TestMount> mount(const QString& path, const char* type, unsigned long flags, const char* options)
    {
        const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
        const char* source = type ? type : target.constData();
        if (!ownNamespace() || ::mount(source, target.constData(), type, flags, options) != 0)
            return nullptr;
        return std::unique_ptr<TestMount>(new TestMount(target));
    }

    QByteArray m_path;
};
#endif

} // namespace WALLGRID
