#include "stage/channeltreewt.h"

#include "stage/channelmime.h"

#include "widgets/nofocusstyleditemdelegate.h"

#include <QHash>
#include <QSet>


namespace WALLGRID {

namespace {

QTreeWidgetItem* makeItem(int type, const QString& text, const QString& key)
{
    auto* item = new QTreeWidgetItem(type);
    item->setText(0, text);
    item->setToolTip(0, text); // the whole name, where the tree cuts it short
    item->setData(0, Qt::UserRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

void setSubtreeCheckState(QTreeWidgetItem* item, Qt::CheckState state)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setCheckState(0, state);
        setSubtreeCheckState(child, state);
    }
}

// Checked when all children are, unchecked when none has a tick, partly checked otherwise.
Qt::CheckState stateFromChildren(const QTreeWidgetItem* item)
{
    int checked = 0;
    int unchecked = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        const Qt::CheckState state = item->child(i)->checkState(0);
        checked += state == Qt::Checked ? 1 : 0;
        unchecked += state == Qt::Unchecked ? 1 : 0;
    }
    if (checked == item->childCount())
        return Qt::Checked;
    return unchecked == item->childCount() ? Qt::Unchecked : Qt::PartiallyChecked;
}

// Gives every group the state of its children, deepest first.
void refreshGroupStates(QTreeWidgetItem* item)
{
    if (item->type() != ChannelTreeWt::GroupItem || item->childCount() == 0)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        refreshGroupStates(item->child(i));
    item->setCheckState(0, stateFromChildren(item));
}

// What identifies a channel across lists: group, device and channel index.
QString channelIdentity(const ChannelInfo& channel)
{
    return channel.groupUid + QChar(0) + channel.deviceId + QChar(0) + QString::number(channel.channelIndex);
}

// In the tree, or below an item that may still get there.
bool isPlaced(const QTreeWidgetItem* item)
{
    return item->treeWidget() || item->parent();
}

// The channels of an item and everything below it that the search leaves shown, in tree
// order.
void collectShownChannels(const QTreeWidgetItem* item, QList<ChannelInfo>* channels)
{
    if (item->isHidden())
        return;
    if (item->type() == ChannelTreeWt::ChannelItem)
        channels->append(item->data(0, ChannelTreeWt::ChannelRole).value<ChannelInfo>());
    for (int i = 0; i < item->childCount(); ++i)
        collectShownChannels(item->child(i), channels);
}

} // namespace

ChannelTreeWt::ChannelTreeWt(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setItemDelegate(new NoFocusStyledItemDelegate(this));
    // Many thousands of items of one height: let the view skip measuring each.
    setUniformRowHeights(true);
    // Channels and groups are dragged onto the wall's windows; nothing is dropped here.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setItemChangedConnected(true);
}

QString ChannelTreeWt::channelKey(const ChannelInfo& channel)
{
    return channel.groupUid + QLatin1Char(';') + channel.deviceId + QLatin1Char(';')
        + QString::number(channel.channelIndex);
}

void ChannelTreeWt::setItemChangedConnected(bool connected)
{
    if (connected)
        connect(this, &QTreeWidget::itemChanged, this, &ChannelTreeWt::slotTreeItemChanged, Qt::UniqueConnection);
    else
        disconnect(this, &QTreeWidget::itemChanged, this, &ChannelTreeWt::slotTreeItemChanged);
}

bool ChannelTreeWt::setChannelList(const QList<GroupInfo>& groups, const QList<ChannelInfo>& channels)
{
    if (m_listKnown && groups == m_groups && channels == m_channels)
        return false;
    QSet<QString> ticked;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->type() == ChannelItem && (*it)->checkState(0) == Qt::Checked)
            ticked.insert(channelIdentity((*it)->data(0, ChannelRole).value<ChannelInfo>()));
    }
    clearChannelTree();
    addChannelGroups(groups);
    addChannels(channels);
    setItemChangedConnected(false);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->type() == ChannelItem && ticked.contains(channelIdentity((*it)->data(0, ChannelRole).value<ChannelInfo>())))
            (*it)->setCheckState(0, Qt::Checked);
    }
    for (int i = 0; i < topLevelItemCount(); ++i)
        refreshGroupStates(topLevelItem(i));
    setItemChangedConnected(true);
    m_listKnown = true;
    m_groups = groups;
    m_channels = channels;
    emit signalCheckedChannelsChanged();
    return true;
}

void ChannelTreeWt::forgetChannelList()
{
    m_listKnown = false;
    m_groups.clear();
    m_channels.clear();
}

void ChannelTreeWt::addChannelGroups(const QList<GroupInfo>& groups)
{
    forgetChannelList();
    setItemChangedConnected(false);
    for (const GroupInfo& group : groups) {
        QTreeWidgetItem* item = makeItem(GroupItem, group.groupName, group.groupUid);
        if (group.parentGroupUid.isEmpty())
            addTopLevelItem(item);
        // A later group with the same uid takes the entry. An earlier item that is not in
        // the tree yet would belong to nobody afterwards.
        if (QTreeWidgetItem* replaced = m_groupItems.value(group.groupUid); replaced && !isPlaced(replaced))
            delete replaced;
        m_groupItems.insert(group.groupUid, item);
    }
    for (const GroupInfo& group : groups) {
        QTreeWidgetItem* item = m_groupItems.value(group.groupUid);
        if (group.parentGroupUid.isEmpty() || isPlaced(item))
            continue;
        QTreeWidgetItem* parentItem = m_groupItems.value(group.parentGroupUid);
        // A group that would end up below itself is not shown, like one with an unknown parent.
        bool cycle = false;
        for (QTreeWidgetItem* p = parentItem; p && !cycle; p = p->parent())
            cycle = p == item;
        if (parentItem && !cycle)
            parentItem->addChild(item);
    }
    setItemChangedConnected(true);
}

void ChannelTreeWt::addChannels(const QList<ChannelInfo>& channels)
{
    forgetChannelList();
    setItemChangedConnected(false);
    // Children are handed over per group in one go: far cheaper than one insertion each.
    QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>> children;
    QList<QTreeWidgetItem*> topLevel;
    for (const ChannelInfo& channel : channels) {
        QTreeWidgetItem* item = makeItem(ChannelItem, channel.channelName, channelKey(channel));
        item->setData(0, ChannelRole, QVariant::fromValue(channel));
        if (QTreeWidgetItem* group = m_groupItems.value(channel.groupUid))
            children[group].append(item);
        else
            topLevel.append(item);
    }
    for (auto it = children.cbegin(); it != children.cend(); ++it)
        it.key()->addChildren(it.value());
    addTopLevelItems(topLevel);
    setItemChangedConnected(true);
}

void ChannelTreeWt::clearChannelTree()
{
    // Groups that never found their place belong to nobody but the map; deleting the
    // outermost of them takes their children along. Found before clear() frees the rest.
    QList<QTreeWidgetItem*> unplaced;
    for (QTreeWidgetItem* item : qAsConst(m_groupItems)) {
        if (!isPlaced(item))
            unplaced.append(item);
    }
    clear();
    qDeleteAll(unplaced);
    m_groupItems.clear();
    forgetChannelList();
}

void ChannelTreeWt::slotTreeItemChanged(QTreeWidgetItem* item, int)
{
    setItemChangedConnected(false);
    const Qt::CheckState state = item->checkState(0);
    setSubtreeCheckState(item, state);
    for (QTreeWidgetItem* ancestor = item->parent(); ancestor; ancestor = ancestor->parent())
        ancestor->setCheckState(0, stateFromChildren(ancestor));
    setItemChangedConnected(true);
    emit signalCheckedChannelsChanged();
}

bool ChannelTreeWt::isCheckedChannel(const QTreeWidgetItem* item) const
{
    return item->type() == ChannelItem && item->checkState(0) == Qt::Checked && !item->isHidden();
}

int ChannelTreeWt::checkedChannelCount() const
{
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<ChannelTreeWt*>(this)); *it; ++it)
        count += isCheckedChannel(*it) ? 1 : 0;
    return count;
}

QList<ChannelInfo> ChannelTreeWt::checkedChannels() const
{
    QList<ChannelInfo> channels;
    for (QTreeWidgetItemIterator it(const_cast<ChannelTreeWt*>(this)); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (isCheckedChannel(item))
            channels.append(item->data(0, ChannelRole).value<ChannelInfo>());
    }
    return channels;
}

QStringList ChannelTreeWt::mimeTypes() const
{
    return {QLatin1String(kChannelsMimeType)};
}

QMimeData* ChannelTreeWt::mimeData(const QList<QTreeWidgetItem*> items) const
{
    QList<ChannelInfo> channels;
    bool group = false;
    for (const QTreeWidgetItem* item : items) {
        group = group || item->type() == GroupItem;
        collectShownChannels(item, &channels);
    }
    return channels.isEmpty() ? nullptr : channelsMimeData(channels, group);
}

void ChannelTreeWt::uncheckAllItems()
{
    setItemChangedConnected(false);
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setCheckState(0, Qt::Unchecked);
    setItemChangedConnected(true);
    emit signalCheckedChannelsChanged();
}

void ChannelTreeWt::showAllItems()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setHidden(false);
    emit signalCheckedChannelsChanged();
}

void ChannelTreeWt::filterChannelTree(const QString& text)
{
    m_filterText = text;
    const QString key = text.toLower();
    if (key.isEmpty()) {
        showAllItems();
        return;
    }
    QSet<QTreeWidgetItem*> shownBelowMatch;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const bool shown = shownBelowMatch.contains(item) || item->text(0).toLower().contains(key);
        item->setHidden(!shown);
        if (!shown)
            continue;
        for (QTreeWidgetItem* ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) {
            ancestor->setHidden(false);
            ancestor->setExpanded(true);
        }
        for (int i = 0; i < item->childCount(); ++i)
            shownBelowMatch.insert(item->child(i));
    }
    emit signalCheckedChannelsChanged();
}

} // namespace WALLGRID
