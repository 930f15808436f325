/*
 * Turns a channel of the list into the fixed-size entry the SDK takes. channelEntryProblem rejects
 * channels whose number or device id would not fit; makeChannelEntry checks that first and then
 * fills the entry; copyLocal8Bit writes each text field in the locale's encoding without splitting
 * a character.
 */
#include "core/channelentry.h"

#include <QObject>
#include <QTextCodec>

#include <cstring>
#include <limits>

namespace WALLGRID {

void copyLocal8Bit(char* field, int size, const QString& text)
{
    std::memset(field, 0, size_t(size));
    QTextCodec* codec = QTextCodec::codecForLocale();
    int used = 0;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is encoded as one unit, so a character outside the basic plane is
        // copied whole or not at all.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
                          && text.at(i + 1).isLowSurrogate();
        const int length = pair ? 2 : 1;
        const QByteArray bytes = codec->fromUnicode(text.constData() + i, length);
        if (used + bytes.size() > size - 1)
            break;
        std::memcpy(field + used, bytes.constData(), size_t(bytes.size()));
        used += bytes.size();
        i += length;
    }
}

QString channelEntryProblem(const ChannelInfo& channel)
{
    if (channel.channelIndex == std::numeric_limits<int>::max())
        return QObject::tr("its channel number %1 is too large").arg(channel.channelIndex);
    const int maxIdBytes = RELAYDESK_DEVICE_ID_SIZE - 1;
    if (QTextCodec::codecForLocale()->fromUnicode(channel.deviceId).size() > maxIdBytes)
        return QObject::tr("its device id is longer than %1 bytes").arg(maxIdBytes);
    return QString();
}

std::optional<RelaydeskChannelEntry> makeChannelEntry(const ChannelInfo& channel, int position,
                                                      const QString& invokerName)
{
    if (!channelEntryProblem(channel).isEmpty())
        return std::nullopt;
    RelaydeskChannelEntry entry{};
    copyLocal8Bit(entry.channelName, sizeof entry.channelName, channel.channelName);
    copyLocal8Bit(entry.deviceId, sizeof entry.deviceId, channel.deviceId);
    // Entry channel numbers are 1-based: index 0 goes out as 1, which is why channelEntryProblem
    // rejects an index of INT_MAX.
    entry.channelNumber = channel.channelIndex + 1;
    entry.position = position;
    entry.streamType = 1;
    copyLocal8Bit(entry.invokerName, sizeof entry.invokerName, invokerName);
    entry.flags = 0;
    return entry;
}

} // namespace WALLGRID
