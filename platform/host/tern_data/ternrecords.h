#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

namespace TERN_DATA_MODULE {

// The host's records of the monitored sites. Modules rely on the order of the text fields
// (a store's identifier is its first text field, a device's store its sixth, a channel's
// name its third) and of a store's two coordinates (longitude, then latitude).

struct Tern_StoreInfo
{
    QString storeGuid;
    QString storeName;
    QString address;
    QString contactName;
    QString contactPhone;
    double longitude = 0.0;
    double latitude = 0.0;
};

struct Tern_DeviceInfo
{
    QString deviceId;
    QString deviceName;
    QString deviceType;
    QString ipAddress;
    QString serialNumber;
    QString storeGuid;
    int channelCount = 0;
};

struct Tern_ChannelInfo
{
    QString deviceId;
    QString channelGuid;
    QString channelName;
    int channelIndex = -1;
};

} // namespace TERN_DATA_MODULE

Q_DECLARE_METATYPE(TERN_DATA_MODULE::Tern_StoreInfo)
