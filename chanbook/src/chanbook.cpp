#include "chanbook.h"

#include "chanbookprivate.h"
#include "channelfiles.h"

#include <QDir>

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
        if (!lock.isHeld())
            return false;
        const ListSource source = takeListForReading();
        d->holdsList = source.movedAside;
        if (source.path.isEmpty())
            return false;
        status = readRegularFile(source.path, maxFileSize, bytes);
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
    // The published list stays until a new one replaces it whole: a list readers
    // would refuse, or one that cannot be written, is not published.
    const std::optional<QByteArray> contents = d->finishWriteDocument();
    d->lastWritePublished = contents && publishList(*contents);
}

bool Chanbook::lastWritePublished() const
{
    return d->lastWritePublished;
}

} // namespace WALLGRID
