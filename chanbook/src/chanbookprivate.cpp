#include "chanbookprivate.h"

#include "channelfiles.h"
#include "groupdepths.h"
#include "xmltext.h"

#include <QDomNamedNodeMap>
#include <QVector>

namespace WALLGRID {

namespace {

const QString readDocName = QStringLiteral("readDomDoc");
const QString writeDocName = QStringLiteral("writeDomDoc");
const QString rootTag = QStringLiteral("ChannelTree");
const QString groupTag = QStringLiteral("Group");
const QString channelTag = QStringLiteral("Channel");
const QString groupTypeValue = QStringLiteral("2");
const QString channelTypeValue = QStringLiteral("1");

namespace Attr {
const QString groupUid = QStringLiteral("groupUid");
const QString groupName = QStringLiteral("groupName");
const QString parentGroupUid = QStringLiteral("parentGroupUid");
const QString deviceId = QStringLiteral("deviceId");
const QString channelIndex = QStringLiteral("channelIndex");
const QString channelName = QStringLiteral("channelName");
const QString type = QStringLiteral("type");
} // namespace Attr

// Calls visit(name, value) for each attribute of the element: one walk over its
// attributes costs less than a lookup for each field.
template <typename Visit>
void forEachAttribute(const QDomElement& element, Visit visit)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomNode attribute = attributes.item(i);
        visit(attribute.nodeName(), attribute.nodeValue());
    }
}

// Missing attributes leave the fields empty.
GroupInfo groupOf(const QDomElement& element)
{
    GroupInfo group;
    forEachAttribute(element, [&group](const QString& name, const QString& value) {
        if (name == Attr::groupUid)
            group.groupUid = value;
        else if (name == Attr::groupName)
            group.groupName = value;
        else if (name == Attr::parentGroupUid)
            group.parentGroupUid = value;
    });
    return group;
}

// Missing attributes leave the fields empty; a "channelIndex" that is not a base-10
// number gives 0.
ChannelInfo channelOf(const QDomElement& element)
{
    ChannelInfo channel;
    forEachAttribute(element, [&channel](const QString& name, const QString& value) {
        if (name == Attr::deviceId)
            channel.deviceId = value;
        else if (name == Attr::channelIndex)
            channel.channelIndex = value.toInt(nullptr, 10);
        else if (name == Attr::channelName)
            channel.channelName = value;
        else if (name == Attr::groupUid)
            channel.groupUid = value;
    });
    return channel;
}

// The node after `node` in document order, or a null node at the end.
QDomNode nextInDocument(QDomNode node)
{
    QDomNode next = node.firstChild();
    while (next.isNull() && !node.isNull()) {
        next = node.nextSibling();
        node = node.parentNode();
    }
    return next;
}

} // namespace

ChanbookPrivate::ChanbookPrivate(QObject* parent)
    : QObject(parent)
{
    // A write cycle that was never begun publishes an empty list, not a broken file.
    startWriteDocument();
}

ChanbookPrivate::LoadResult ChanbookPrivate::load(const QString& path)
{
    QByteArray bytes;
    const ChannelFiles::ReadStatus status = ChannelFiles::readRegularFile(path, Chanbook::maxFileSize, bytes);
    if (status == ChannelFiles::ReadStatus::Unreadable)
        return LoadResult::NotOpened;
    // The previous records go before parsing: their strings would otherwise stay
    // scattered among the new document's nodes, which slows every later allocation.
    m_groups.clear();
    m_channels.clear();
    QDomDocument document(readDocName);
    QString text;
    const bool decoded = status == ChannelFiles::ReadStatus::Read && XmlText::decode(bytes, text);
    bytes = QByteArray(); // only the text is needed from here on
    const bool parsed = decoded && XmlText::nestsWithin(text, Chanbook::maxNestingDepth) && document.setContent(text);
    if (!parsed)
        document = QDomDocument(readDocName); // whatever was parsed before the error is dropped
    takeRecords(document);
    return parsed ? LoadResult::Loaded : LoadResult::NotParsed;
}

// Every "Group" and every "Channel", wherever it is, in document order.
void ChanbookPrivate::takeRecords(const QDomDocument& document)
{
    for (QDomNode node = document.firstChild(); !node.isNull(); node = nextInDocument(node)) {
        if (!node.isElement())
            continue;
        const QDomElement element = node.toElement();
        const QString tag = element.tagName();
        if (tag == groupTag)
            m_groups.append(groupOf(element));
        else if (tag == channelTag)
            m_channels.append(channelOf(element));
    }
}

void ChanbookPrivate::startWriteDocument()
{
    m_writeDoc = QDomDocument(writeDocName);
    m_groupElements.clear();
    m_groupDepths.clear();
    m_tooDeep = false;
    m_writeDoc.appendChild(m_writeDoc.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"GB2312\"")));
    m_writeDoc.appendChild(m_writeDoc.createElement(rootTag));
}

QDomElement ChanbookPrivate::createElement(const QString& tag, const QList<QPair<QString, QString>>& attributes)
{
    QDomElement element = m_writeDoc.createElement(tag);
    for (const auto& attribute : attributes)
        element.setAttribute(attribute.first, attribute.second);
    return element;
}

void ChanbookPrivate::addGroups(const QList<GroupInfo>& groups)
{
    const QVector<int> depths = groupDepths(groups, m_groupDepths);
    QDomElement root = m_writeDoc.documentElement();
    QVector<QDomElement> elements;
    elements.reserve(groups.size());
    for (const GroupInfo& group : groups) {
        QDomElement element = createElement(groupTag, {{Attr::groupUid, group.groupUid},
                                                       {Attr::groupName, group.groupName},
                                                       {Attr::parentGroupUid, group.parentGroupUid},
                                                       {Attr::type, groupTypeValue}});
        if (group.parentGroupUid.isEmpty())
            root.appendChild(element);
        m_groupElements.insert(group.groupUid, element);
        elements.append(element);
    }
    // A second pass, so that a group listed before its parent still finds it.
    for (int i = 0; i < groups.size(); ++i) {
        const QString& parentUid = groups.at(i).parentGroupUid;
        m_groupDepths.insert(groups.at(i).groupUid, depths.at(i));
        // Groups that do not hang from the root are not written; appending a loop of
        // them would make the DOM loop forever.
        if (parentUid.isEmpty() || depths.at(i) == 0)
            continue;
        if (depths.at(i) > maxGroupDepth) {
            m_tooDeep = true; // readers would refuse the file; the DOM's recursion could overflow the stack
            continue;
        }
        QDomElement parent = m_groupElements.value(parentUid);
        parent.appendChild(elements.at(i));
    }
}

void ChanbookPrivate::addChannels(const QList<ChannelInfo>& channels)
{
    QDomElement root = m_writeDoc.documentElement();
    for (const ChannelInfo& channel : channels) {
        QDomElement element = createElement(channelTag, {{Attr::deviceId, channel.deviceId},
                                                         {Attr::channelIndex, QString::number(channel.channelIndex)},
                                                         {Attr::groupUid, channel.groupUid},
                                                         {Attr::channelName, channel.channelName},
                                                         {Attr::type, channelTypeValue}});
        QDomElement group = m_groupElements.value(channel.groupUid);
        (group.isNull() ? root : group).appendChild(element);
    }
}

std::optional<QByteArray> ChanbookPrivate::finishWriteDocument()
{
    m_groupElements.clear();
    m_groupDepths.clear();
    if (m_tooDeep)
        return std::nullopt;
    return XmlText::toGb2312(XmlText::serialise(m_writeDoc, 1));
}

} // namespace WALLGRID
