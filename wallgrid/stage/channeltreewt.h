#pragma once

#include "chanbook.h"

#include <QMap>
#include <QTreeWidget>

namespace WALLGRID {

// Check-box tree of the channel list: groups (nested by their parent uid) holding their
// channels. Checking an item checks everything below it; an ancestor is checked exactly
// when all its direct children are. A search filter hides what does not match; hidden
// channels are neither counted nor returned, even when checked.
class ChannelTreeWt : public QTreeWidget
{
    Q_OBJECT

public:
    enum ItemType { ChannelItem = 1, GroupItem = 2 };
    // A channel item keeps its whole record here (the key at Qt::UserRole cannot be split
    // back when a device id holds ";").
    static constexpr int ChannelRole = Qt::UserRole + 1;

    explicit ChannelTreeWt(QWidget* parent = nullptr);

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

public slots:
    void slotTreeItemChanged(QTreeWidgetItem* item, int column);

private:
    void setItemChangedConnected(bool connected);
    bool isCheckedChannel(const QTreeWidgetItem* item) const;

    QMap<QString, QTreeWidgetItem*> m_groupItems; // by groupUid
    QString m_filterText;
};

} // namespace WALLGRID
