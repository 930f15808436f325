#pragma once

#include "chanbook.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>

namespace WALLGRID {

// The documents behind Chanbook's cycles: the one being written and the one last read.
class ChanbookPrivate : public QObject
{
    Q_OBJECT

public:
    enum class LoadResult { Loaded, NotOpened, NotParsed };

    explicit ChanbookPrivate(QObject* parent);

    // Read side.
    LoadResult load(const QString& path);
    QList<GroupInfo> groups() const;
    QList<ChannelInfo> channels() const;

    // Write side.
    void startWriteDocument();
    void addGroups(const QList<GroupInfo>& groups);
    void addChannels(const QList<ChannelInfo>& channels);
    // The finished document in its declared encoding; forgets the group elements.
    QByteArray finishWriteDocument();

    bool lastWritePublished = false;

private:
    void clearReadDocument();
    QDomElement createElement(const QString& tag, const QList<QPair<QString, QString>>& attributes);

    QDomDocument m_writeDoc;
    QDomDocument m_readDoc;
    QHash<QString, QDomElement> m_groupElements; // group uid -> its "Group" element
};

} // namespace WALLGRID
