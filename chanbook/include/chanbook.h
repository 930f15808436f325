#pragma once

#include "chanbook_export.h"
#include "zosingleton.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace WALLGRID {

// A channel group; an empty parentGroupUid makes it a top-level group.
struct GroupInfo
{
    QString groupUid;
    QString groupName;
    QString parentGroupUid;

    friend bool operator==(const GroupInfo& a, const GroupInfo& b)
    {
        return a.groupUid == b.groupUid && a.groupName == b.groupName
            && a.parentGroupUid == b.parentGroupUid;
    }
    friend bool operator!=(const GroupInfo& a, const GroupInfo& b) { return !(a == b); }
};

// A video channel of a device, held by the group with the uid groupUid.
struct ChannelInfo
{
    QString deviceId;
    int channelIndex = 0;
    QString channelName;
    QString groupUid;

    friend bool operator==(const ChannelInfo& a, const ChannelInfo& b)
    {
        return a.deviceId == b.deviceId && a.channelIndex == b.channelIndex
            && a.channelName == b.channelName && a.groupUid == b.groupUid;
    }
    friend bool operator!=(const ChannelInfo& a, const ChannelInfo& b) { return !(a == b); }
};

class ChanbookPrivate;

// The channel list file "WallgridDB/Channel.xml" (relative to the current directory),
// shared between the program that publishes the list and the programs that read it.
// A read cycle moves the file aside to "Channel_r.xml" while it is parsed; a write
// cycle builds "Channel_w.xml", flushes it to the disk and renames it over the
// published list, so a reader in another process never sees a half-written list, and
// the published list stays until a new one replaces it, whatever fails or is killed.
// A folder the process cannot write is read in place. No link is followed. Any number of reading processes and one
// writing process may share the folder: the steps of their cycles are serialised, so
// no interleaving loses the published list.
//
//   reading: beginRead(); if true, getAllGroups()/getAllChannels(); always endRead().
//   writing: beginWrite(); addAllGroups(); addAllChannels(); endWrite().
//
// The file declares GB2312 and its bytes are GB2312; characters outside GB2312 are
// written as character references. Files in any declared encoding are read.
class CHANBOOK_EXPORT Chanbook : public QObject
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<Chanbook>;

public:
    // Files larger than this, nested deeper than this, or with a document type that has
    // an internal subset (entity declarations) are refused as unparsable: a channel
    // list of 10,000 channels takes about 1.3 MB and a handful of levels.
    static constexpr qint64 maxFileSize = 32 * 1024 * 1024;
    static constexpr int maxNestingDepth = 512;

    // True when a channel list was loaded: the published one, or, while none is
    // published, the one another reader holds aside (or a reader that died left).
    // When there is none or it cannot be opened the previous list stays; when it
    // cannot be parsed the list is empty.
    bool beginRead();
    void getAllGroups(QList<GroupInfo>& groups) const;
    void getAllChannels(QList<ChannelInfo>& channels) const;
    void endRead();

    void beginWrite();
    // Groups first: channels find their group elements through the groups added.
    // Groups whose parent is missing or that form a loop of parents are not written;
    // their channels go to the top level, as channels of unknown groups do.
    void addAllGroups(const QList<GroupInfo>& groups);
    void addAllChannels(const QList<ChannelInfo>& channels);
    void endWrite();
    // Whether the last endWrite() published the list, flushed to the disk: false when
    // the file could not be written or flushed (the list published before stays; only
    // when the folder's flush after the rename fails is the new list in place, but not
    // sure to survive a power cut), or when readers would refuse it: larger than
    // maxFileSize, or groups nested deeper than maxNestingDepth (counting "ChannelTree"
    // and a level for channels).
    bool lastWritePublished() const;

private:
    explicit Chanbook(QObject* parent = nullptr);
    ~Chanbook() override;
    void init();

    ChanbookPrivate* d;
};

} // namespace WALLGRID

// Groups and channels travel in signal spies, test data and queued signals as QVariants.
Q_DECLARE_METATYPE(WALLGRID::GroupInfo)
Q_DECLARE_METATYPE(WALLGRID::ChannelInfo)

// One instance for the whole process, owned by the library.
extern template class CHANBOOK_EXPORT ZOCOMMON::ZoSingleton<WALLGRID::Chanbook>;
