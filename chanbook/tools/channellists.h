#pragma once

#include "chanbook.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace WALLGRID {

struct ChannelList
{
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
};

// A demo list of `groups` groups, three of them top-level and every other one nested
// below an earlier group, each holding channelsPerGroup channels, with Chinese and
// ASCII names. Groups are listed children first, as a publisher may list them.
// A version above 0 marks every name with " (v<version>)" and gives each group
// version % 3 extra channels, so that versions differ in content and in size.
ChannelList demoChannelList(int groups, int channelsPerGroup, int version = 0);

// Whether both hold the same groups and channels, in whatever order: readers return
// document order, which follows the nesting.
bool sameContent(const ChannelList& a, const ChannelList& b);

// The version demoChannelList() marked the list with, 0 when there is none.
int demoListVersion(const ChannelList& list);

// A list from JSON: {"groups": [{"groupUid", "groupName", "parentGroupUid"}],
// "channels": [{"deviceId", "channelIndex", "channelName", "groupUid"}]}.
// "parentGroupUid" may be left out; everything else is required.
// On failure returns false and describes the problem in `error`.
bool channelListFromJson(const QByteArray& json, ChannelList& list, QString& error);

} // namespace WALLGRID
