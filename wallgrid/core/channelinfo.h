#pragma once

#include <QList>
#include <QString>

namespace WALLGRID {

// One camera channel of the channel list. This is the record the Chanbook library
// exchanges; until Wallgrid links Chanbook it is declared here with the same fields in the
// same order, and this header gives way to Chanbook's when that library is linked.
struct ChannelInfo
{
    QString deviceId;
    int channelIndex = 0; // 0-based channel of the device
    QString channelName;
    QString groupUid;
};

} // namespace WALLGRID
