/*
 * Packs dragged channels and a group flag into compact JSON under a private MIME type, and reads
 * them back on a drop. hasChannels is the check that both the reader and a drop target use.
 */
#include "stage/channelmime.h"

#include "core/wallpreset.h"

#include <QJsonDocument>
#include <QMimeData>

namespace WALLGRID {

const char* const kChannelsMimeType = "application/x-wallgrid-channels";

QMimeData* channelsMimeData(const QList<ChannelInfo>& channels, bool group)
{
    auto* data = new QMimeData;
    const QJsonObject json{{QStringLiteral("group"), group}, {QStringLiteral("channels"), channelsToJson(channels)}};
    data->setData(QLatin1String(kChannelsMimeType), QJsonDocument(json).toJson(QJsonDocument::Compact));
    return data;
}

bool hasChannels(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(kChannelsMimeType));
}

bool channelsFromMime(const QMimeData* data, QList<ChannelInfo>* channels, bool* group)
{
    if (!hasChannels(data))
        return false;
    const QJsonObject json = QJsonDocument::fromJson(data->data(QLatin1String(kChannelsMimeType))).object();
    QString error;
    const std::optional<QList<ChannelInfo>> list = channelsFromJson(json.value(QStringLiteral("channels")), &error);
    // If the payload is not a readable, non-empty channel list, both outputs are left untouched.
    if (!list || list->isEmpty())
        return false;
    *channels = *list;
    *group = json.value(QStringLiteral("group")).toBool();
    return true;
}

} // namespace WALLGRID
