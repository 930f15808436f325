#pragma once

#include "chanbook.h"
#include "channelfiles.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>

#include <optional>

namespace WALLGRID {

// The documents behind Chanbook's cycles: the one being written and the one last read.
class ChanbookPrivate : public QObject
{
    Q_OBJECT

public:
    enum class LoadResult { Loaded, NotOpened, NotParsed };

    explicit ChanbookPrivate(QObject* parent);

    // Read side: the contents of the file to read, as readRegularFile() gave them.
    // The groups and channels of the last document loaded are kept rather than the
    // document itself: a fraction of the memory, and the getters cost nothing.
    LoadResult load(ChannelFiles::ReadStatus status, QByteArray bytes);
    const QList<GroupInfo>& groups() const { return m_groups; }
    const QList<ChannelInfo>& channels() const { return m_channels; }

    // Write side.
    void startWriteDocument();
    void addGroups(const QList<GroupInfo>& groups);
    void addChannels(const QList<ChannelInfo>& channels);
    // The finished document in its declared encoding, none when readers would refuse
    // it: its groups nest deeper, or it is larger, than they accept. Forgets the group
    // elements.
    std::optional<QByteArray> finishWriteDocument();

    bool holdsList = false; // the read cycle took a list aside, for endRead() to return
    bool lastWritePublished = false;

private:
    QDomElement createElement(const QString& tag, const QList<QPair<QString, QString>>& attributes);

    QDomDocument m_writeDoc;
    QList<GroupInfo> m_groups;
    QList<ChannelInfo> m_channels;
    // Groups nest at most this deep below "ChannelTree", leaving a level for channels.
    static constexpr int maxGroupDepth = Chanbook::maxNestingDepth - 2;

    QHash<QString, QDomElement> m_groupElements; // group uid -> its "Group" element
    QHash<QString, int> m_groupDepths;           // group uid -> depth of that element, 0 when not placed
    bool m_tooDeep = false;
};

} // namespace WALLGRID
