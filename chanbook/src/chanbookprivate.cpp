#include "chanbookprivate.h"

#include "channelfiles.h"
#include "xmltext.h"

#include <QDomNodeList>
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

// Every element named `tag`, anywhere in the document, in document order.
template <typename Record, typename Read>
QList<Record> collect(const QDomDocument& document, const QString& tag, Read read)
{
    const QDomNodeList nodes = document.elementsByTagName(tag);
    QList<Record> records;
    records.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        records.append(read(nodes.item(i).toElement()));
    return records;
}

// Whether `node` is `ancestor` or lies below it.
bool isWithin(QDomNode node, const QDomNode& ancestor)
{
    for (; !node.isNull(); node = node.parentNode()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

} // namespace

ChanbookPrivate::ChanbookPrivate(QObject* parent)
    : QObject(parent)
    , m_writeDoc(writeDocName)
    , m_readDoc(readDocName)
{
}

ChanbookPrivate::LoadResult ChanbookPrivate::load(const QString& path)
{
    QByteArray bytes;
    switch (ChannelFiles::readRegularFile(path, Chanbook::maxFileSize, bytes)) {
    case ChannelFiles::ReadStatus::Unreadable:
        return LoadResult::NotOpened;
    case ChannelFiles::ReadStatus::TooLarge:
        clearReadDocument();
        return LoadResult::NotParsed;
    case ChannelFiles::ReadStatus::Read:
        break;
    }
    clearReadDocument();
    QString text;
    if (!XmlText::decode(bytes, text) || !XmlText::nestsWithin(text, Chanbook::maxNestingDepth))
        return LoadResult::NotParsed;
    if (!m_readDoc.setContent(text)) {
        clearReadDocument();
        return LoadResult::NotParsed;
    }
    return LoadResult::Loaded;
}

void ChanbookPrivate::clearReadDocument()
{
    m_readDoc = QDomDocument(readDocName);
}

QList<GroupInfo> ChanbookPrivate::groups() const
{
    return collect<GroupInfo>(m_readDoc, groupTag, [](const QDomElement& element) {
        return GroupInfo{element.attribute(Attr::groupUid), element.attribute(Attr::groupName),
                         element.attribute(Attr::parentGroupUid)};
    });
}

QList<ChannelInfo> ChanbookPrivate::channels() const
{
    return collect<ChannelInfo>(m_readDoc, channelTag, [](const QDomElement& element) {
        // toInt() gives 0 for anything that is not a base-10 number.
        return ChannelInfo{element.attribute(Attr::deviceId),
                           element.attribute(Attr::channelIndex).toInt(nullptr, 10),
                           element.attribute(Attr::channelName), element.attribute(Attr::groupUid)};
    });
}

void ChanbookPrivate::startWriteDocument()
{
    m_writeDoc = QDomDocument(writeDocName);
    m_groupElements.clear();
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
        if (parentUid.isEmpty() || !m_groupElements.contains(parentUid))
            continue;
        QDomElement parent = m_groupElements.value(parentUid);
        // A group that is its own ancestor is not reachable from the root and is not
        // written; appending it would make the DOM loop forever.
        if (!isWithin(parent, elements.at(i)))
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

QByteArray ChanbookPrivate::finishWriteDocument()
{
    m_groupElements.clear();
    return XmlText::toGb2312(XmlText::serialise(m_writeDoc, 1));
}

} // namespace WALLGRID
