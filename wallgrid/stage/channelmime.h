#pragma once

#include "chanbook.h"

class QMimeData;

namespace WALLGRID {

// Channels dragged from the channel tree onto the wall.
extern const char* const kChannelsMimeType; // "application/x-wallgrid-channels"

QMimeData* channelsMimeData(const QList<ChannelInfo>& channels, bool group);
bool hasChannels(const QMimeData* data);
// False for anything that is not a whole list of channels.
bool channelsFromMime(const QMimeData* data, QList<ChannelInfo>* channels, bool* group);

} // namespace WALLGRID
