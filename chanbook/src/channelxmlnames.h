#pragma once

#include <QLatin1String>

namespace WALLGRID {
namespace ChannelXml {

// Element and attribute names of the channel file, shared by its writer and reader.
inline const QLatin1String rootTag("ChannelTree");
inline const QLatin1String groupTag("Group");
inline const QLatin1String channelTag("Channel");

namespace Attr {
inline const QLatin1String groupUid("groupUid");
inline const QLatin1String groupName("groupName");
inline const QLatin1String parentGroupUid("parentGroupUid");
inline const QLatin1String deviceId("deviceId");
inline const QLatin1String channelIndex("channelIndex");
inline const QLatin1String channelName("channelName");
inline const QLatin1String type("type");
} // namespace Attr

} // namespace ChannelXml
} // namespace WALLGRID
