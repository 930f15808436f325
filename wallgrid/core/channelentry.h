#pragma once

#include "chanbook.h"
#include "relaydesk.h"

#include <QString>

#include <optional>

namespace WALLGRID {

// Copies text into a fixed field in the local 8-bit encoding: whole characters only, as
// many as fit in size - 1 bytes, the rest of the field zero. So the field always ends with
// a zero byte, even for texts that are too long.
void copyLocal8Bit(char* field, int size, const QString& text);

// Why the channel cannot go into an entry (a text for the operator), empty when it can: a
// channel number (channelIndex + 1) that does not fit the entry's 32-bit field, or a device
// id longer than its field (cut short, it would name another device).
QString channelEntryProblem(const ChannelInfo& channel);

// The entry that tells the SDK to show `channel` at 1-based `position` of a screen; none
// when channelEntryProblem names one.
std::optional<RelaydeskChannelEntry> makeChannelEntry(const ChannelInfo& channel, int position,
                                                      const QString& invokerName);

} // namespace WALLGRID
