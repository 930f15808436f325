#pragma once

#include "chanbook.h"

#include <QMap>
#include <QTreeWidget>

namespace WALLGRID {

// Check-box tree of the channel list: groups (nested by their parent uid) holding their
// channels. Checking an item checks everything below it; an ancestor is checked when all
// its direct children are, unchecked when none is checked or partly checked, and partly
// checked otherwise, so a collapsed group shows the ticks inside it. A search filter hides
// what does not match; hidden channels are neither counted nor returned, even when checked.
class ChannelTreeWt : public QTreeWidget
{
    Q_OBJECT

public:
    enum ItemType { ChannelItem = 1, GroupItem = 2 };
    // A channel item keeps its whole record here (the key at Qt::UserRole cannot be split
    // back when a device id holds ";").
    static constexpr int ChannelRole = Qt::UserRole + 1;

    explicit ChannelTreeWt(QWidget* parent = nullptr);

    // Fills the tree with a channel list, keeping the check marks of the channels that are
    // still in it (by group, device and channel index). When the list is the one shown it
    // changes nothing and returns false.
    bool setChannelList(const QList<GroupInfo>& groups, const QList<ChannelInfo>& channels);

    void addChannelGroups(const QList<GroupInfo>& groups);
    void addChannels(const QList<ChannelInfo>& channels);
    void clearChannelTree();

    int checkedChannelCount() const;
    QList<ChannelInfo> checkedChannels() const;

    void uncheckAllItems();
    void showAllItems();
    // Shows the items whose text contains `text` (any letter case), everything below them
    // and the groups leading to them; an empty text shows the whole tree.
    void filterChannelTree(const QString& text);
    // The text of the last filter, kept so that a refilled tree can be filtered again.
    const QString& filterText() const { return m_filterText; }

    // "groupUid;deviceId;channelIndex": what a channel item keeps to rebuild its record.
    static QString channelKey(const ChannelInfo& channel);

signals:
    // A check mark or the filter changed: checkedChannelCount may differ.
    void signalCheckedChannelsChanged();
protected:
    // A channel or a group dragged onto the wall: the channel, or the group's channels in
    // tree order.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*> items) const override;

public slots:
    void slotTreeItemChanged(QTreeWidgetItem* item, int column);

private:
    void setItemChangedConnected(bool connected);
    bool isCheckedChannel(const QTreeWidgetItem* item) const;
    void forgetChannelList();

    QMap<QString, QTreeWidgetItem*> m_groupItems; // by groupUid
    QString m_filterText;
    // The list setChannelList last showed; unset once the tree was changed otherwise.
    bool m_listKnown = false;
    QList<GroupInfo> m_groups;
    QList<ChannelInfo> m_channels;
};

} // namespace WALLGRID
