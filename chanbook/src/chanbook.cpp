#include "chanbook.h"

#include "chanbookprivate.h"
#include "channelfiles.h"

#include <QDir>
#include <QFile>

#include <utility>

template class ZOCOMMON::ZoSingleton<WALLGRID::Chanbook>;

namespace WALLGRID {

using namespace ChannelFiles;

Chanbook::Chanbook(QObject* parent)
    : QObject(parent)
    , d(new ChanbookPrivate(this))
{
    init();
}

Chanbook::~Chanbook() = default;

void Chanbook::init()
{
    QDir().mkpath(dataDir());
}

bool Chanbook::beginRead()
{
    QByteArray bytes;
    ReadStatus status = ReadStatus::Unreadable;
    {
        // The file is read whole while no other reader can move it; parsing needs no lock.
        const ProtocolLock lock;
        d->holdsList = lock.isHeld() && takeListForReading();
        if (!d->holdsList)
            return false;
        status = readRegularFile(readingPath(), maxFileSize, bytes);
    }
    return d->load(status, std::move(bytes)) == ChanbookPrivate::LoadResult::Loaded;
}

void Chanbook::getAllGroups(QList<GroupInfo>& groups) const
{
    groups = d->groups();
}

void Chanbook::getAllChannels(QList<ChannelInfo>& channels) const
{
    channels = d->channels();
}

void Chanbook::endRead()
{
    if (!std::exchange(d->holdsList, false))
        return;
    // Without the lock the list stays aside; the next read cycle finds it there.
    const ProtocolLock lock;
    if (lock.isHeld())
        returnList();
}

void Chanbook::beginWrite()
{
    init(); // the folder may have been removed since start-up
    // The writer needs no lock for its own files; taking it keeps the readers' steps whole.
    const ProtocolLock lock;
    QFile::remove(publishedPath());
    QFile(writingPath()).open(QIODevice::WriteOnly | QIODevice::Truncate);
    d->startWriteDocument();
}

void Chanbook::addAllGroups(const QList<GroupInfo>& groups)
{
    d->addGroups(groups);
}

void Chanbook::addAllChannels(const QList<ChannelInfo>& channels)
{
    d->addChannels(channels);
}

void Chanbook::endWrite()
{
    const std::optional<QByteArray> contents = d->finishWriteDocument();
    d->lastWritePublished = false;
    if (!contents) {
        QFile::remove(writingPath());
        return;
    }
    QFile file(writingPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = file.write(*contents) == contents->size() && file.flush();
    file.close();
    // A half-written list is never published. A reader may have put the previous list
    // back during the write, so publishing replaces it.
    const ProtocolLock lock;
    if (!written || !renameReplacing(writingPath(), publishedPath())) {
        QFile::remove(writingPath());
        return;
    }
    d->lastWritePublished = true;
}

bool Chanbook::lastWritePublished() const
{
    return d->lastWritePublished;
}

} // namespace WALLGRID
