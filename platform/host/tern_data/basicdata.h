#pragma once

#include "ternrecords.h"
#include "zosingleton.h"

#include <QObject>

namespace TERN_DATA_MODULE {
class BasicData;
}

// The one instance is in this library (also for modules built with hidden symbols).
extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<TERN_DATA_MODULE::BasicData>;

namespace TERN_DATA_MODULE {

// The host's site directory: every store with its devices and their channels. Lookups of
// unknown keys return an empty record (identifier empty, channel index -1).
class BasicData : public QObject, public ZOCOMMON::ZoSingleton<BasicData>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<BasicData>;

public:
    // Replaces the whole directory (the host loads it from its data file).
    void setRecords(const QVector<Tern_StoreInfo>& stores, const QVector<Tern_DeviceInfo>& devices,
                    const QVector<Tern_ChannelInfo>& channels);

    Tern_StoreInfo getStoreInfo(const QString& storeGuid) const;
    Tern_DeviceInfo getDeviceInfo(const QString& deviceId) const;
    Tern_ChannelInfo getChannelInfo(const QString& deviceId, int channelIndex) const;

    QVector<Tern_StoreInfo> getAllStoresInfo() const { return m_stores; }
    QVector<Tern_DeviceInfo> getDevicesOfStore(const QString& storeGuid) const;
    QVector<Tern_ChannelInfo> getChannelsOfDevice(const QString& deviceId) const;

signals:
    void signalRecordsChanged();

private:
    BasicData() = default;

    QVector<Tern_StoreInfo> m_stores;
    QVector<Tern_DeviceInfo> m_devices;
    QVector<Tern_ChannelInfo> m_channels;
};

} // namespace TERN_DATA_MODULE
