#pragma once

#include <QLatin1String>

namespace WALLGRID {
namespace ChannelXml {

// Element and attribute names of the channel file, shared by its writer and reader.
constexpr QLatin1String rootTag("ChannelTree");
constexpr QLatin1String groupTag("Group");
constexpr QLatin1String channelTag("Channel");

namespace Attr {
constexpr QLatin1String groupUid("groupUid");
constexpr QLatin1String groupName("groupName");
constexpr QLatin1String parentGroupUid("parentGroupUid");
constexpr QLatin1String deviceId("deviceId");
constexpr QLatin1String channelIndex("channelIndex");
constexpr QLatin1String channelName("channelName");
constexpr QLatin1String type("type");
} // namespace Attr

} // namespace ChannelXml
} // namespace WALLGRID
