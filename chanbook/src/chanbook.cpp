#include "chanbook.h"

#include "chanbookprivate.h"
#include "channelfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (!QFileInfo::exists(publishedPath()))
        return false;
    // Fails when an earlier reader left its copy behind; that older list is read then.
    renameNoReplace(publishedPath(), readingPath());
    return d->load(readingPath()) == ChanbookPrivate::LoadResult::Loaded;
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
    // Put the list back unless a writer published a newer one meanwhile; the rename
    // refuses to replace, so that check and move are one step.
    if (!renameNoReplace(readingPath(), publishedPath()))
        QFile::remove(readingPath());
}

void Chanbook::beginWrite()
{
    init(); // the folder may have been removed since start-up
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
