#include "channelreader.h"

#include "channelxmlnames.h"

#include <QXmlStreamReader>

namespace WALLGRID {
namespace ChannelReader {

namespace {

using namespace ChannelXml;

// Missing attributes leave the fields empty.
GroupInfo groupOf(const QXmlStreamAttributes& attributes)
{
    GroupInfo group;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringRef name = attribute.qualifiedName();
        if (name == Attr::groupUid)
            group.groupUid = attribute.value().toString();
        else if (name == Attr::groupName)
            group.groupName = attribute.value().toString();
        else if (name == Attr::parentGroupUid)
            group.parentGroupUid = attribute.value().toString();
    }
    return group;
}

// Missing attributes leave the fields empty; a "channelIndex" that is not a base-10
// number gives 0.
ChannelInfo channelOf(const QXmlStreamAttributes& attributes)
{
    ChannelInfo channel;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringRef name = attribute.qualifiedName();
        if (name == Attr::deviceId)
            channel.deviceId = attribute.value().toString();
        else if (name == Attr::channelIndex)
            channel.channelIndex = attribute.value().toInt(nullptr, 10);
        else if (name == Attr::channelName)
            channel.channelName = attribute.value().toString();
        else if (name == Attr::groupUid)
            channel.groupUid = attribute.value().toString();
    }
    return channel;
}

// Whether the document type declaration `dtd` has an internal subset: a '[' outside
// its quoted system and public ids.
bool hasInternalSubset(const QStringRef& dtd)
{
    QChar quote;
    for (const QChar ch : dtd) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch;
        } else if (ch == QLatin1Char('[')) {
            return true;
        }
    }
    return false;
}

} // namespace

bool read(QString text, int maxDepth, QList<GroupInfo>& groups, QList<ChannelInfo>& channels)
{
    // The stream parser keeps no tree and recurses for no element, so neither memory
    // nor stack grows with the nesting; it holds the text in UTF-8 from here on.
    QXmlStreamReader xml(text);
    text = QString();
    xml.setNamespaceProcessing(false); // names with colons are plain names, as in the DOM
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Stops before any entity of the subset could be expanded.
            if (hasInternalSubset(xml.text()))
                return false;
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            if (xml.qualifiedName() == groupTag)
                groups.append(groupOf(xml.attributes()));
            else if (xml.qualifiedName() == channelTag)
                channels.append(channelOf(xml.attributes()));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}

} // namespace ChannelReader
} // namespace WALLGRID
