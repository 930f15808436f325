#include "chanbookprivate.h"

#include "channelreader.h"
#include "channelxmlnames.h"
#include "groupdepths.h"
#include "xmltext.h"

#include <QVector>

namespace WALLGRID {

using namespace ChannelXml;

namespace {

const QString writeDocName = QStringLiteral("writeDomDoc");
const QString groupTypeValue = QStringLiteral("2");
const QString channelTypeValue = QStringLiteral("1");

} // namespace

ChanbookPrivate::ChanbookPrivate(QObject* parent)
    : QObject(parent)
{
    // A write cycle that was never begun publishes an empty list, not a broken file.
    startWriteDocument();
}

ChanbookPrivate::LoadResult ChanbookPrivate::load(ChannelFiles::ReadStatus status, QByteArray bytes)
{
    if (status == ChannelFiles::ReadStatus::Unreadable)
        return LoadResult::NotOpened;
    // The previous records go before parsing: their strings would otherwise stay
    // scattered among the new ones, which slows every later allocation.
    m_groups.clear();
    m_channels.clear();
    QString text;
    const bool decoded = status == ChannelFiles::ReadStatus::Read && XmlText::decode(bytes, text);
    bytes = QByteArray(); // only the text is needed from here on
    if (!decoded || !ChannelReader::read(std::move(text), Chanbook::maxNestingDepth, m_groups, m_channels)) {
        m_groups.clear(); // whatever was read before the fault is dropped
        m_channels.clear();
        return LoadResult::NotParsed;
    }
    return LoadResult::Loaded;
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
        // Channels of a group that is not written (its parent is missing, or it is in a
        // loop of parents) go under the root too, as channels of unknown groups do.
        QDomElement parent = m_groupDepths.value(channel.groupUid, 0) > 0 ? m_groupElements.value(channel.groupUid) : root;
        parent.appendChild(element);
    }
}

std::optional<QByteArray> ChanbookPrivate::finishWriteDocument()
{
    m_groupElements.clear();
    m_groupDepths.clear();
    if (m_tooDeep)
        return std::nullopt;
    QByteArray contents = XmlText::toGb2312(XmlText::serialise(m_writeDoc, 1));
    if (contents.size() > Chanbook::maxFileSize)
        return std::nullopt;
    return contents;
}

} // namespace WALLGRID
