/*
 * Holds the site directory as three flat vectors and answers lookups by linear scan. Single-record
 * getters return the first match or a default record, and list getters return their matches in
 * directory order.
 */
#include "basicdata.h"

#include <algorithm>

template class ZOCOMMON::ZoSingleton<TERN_DATA_MODULE::BasicData>;

namespace TERN_DATA_MODULE {

namespace {

template <typename Record, typename Predicate>
Record findRecord(const QVector<Record>& records, Predicate matches)
{
    const auto it = std::find_if(records.cbegin(), records.cend(), matches);
    // The default record has empty text fields and channel index -1, so callers test the
    // identifier to tell a miss from a hit.
    return it == records.cend() ? Record() : *it;
}

template <typename Record, typename Predicate>
QVector<Record> filterRecords(const QVector<Record>& records, Predicate matches)
{
    QVector<Record> result;
    std::copy_if(records.cbegin(), records.cend(), std::back_inserter(result), matches);
    return result;
}

} // namespace

// Replaces all three vectors together and emits once, even when the new records equal the old
// ones.
void BasicData::setRecords(const QVector<Tern_StoreInfo>& stores, const QVector<Tern_DeviceInfo>& devices,
                           const QVector<Tern_ChannelInfo>& channels)
{
    m_stores = stores;
    m_devices = devices;
    m_channels = channels;
    emit signalRecordsChanged();
}

Tern_StoreInfo BasicData::getStoreInfo(const QString& storeGuid) const
{
    return findRecord(m_stores, [&](const Tern_StoreInfo& s) { return s.storeGuid == storeGuid; });
}

Tern_DeviceInfo BasicData::getDeviceInfo(const QString& deviceId) const
{
    return findRecord(m_devices, [&](const Tern_DeviceInfo& d) { return d.deviceId == deviceId; });
}

Tern_ChannelInfo BasicData::getChannelInfo(const QString& deviceId, int channelIndex) const
{
    // Channel indexes repeat across devices (index 1 exists on many of them), so the device and
    // the index must both match.
    return findRecord(m_channels, [&](const Tern_ChannelInfo& c) {
        return c.deviceId == deviceId && c.channelIndex == channelIndex;
    });
}

QVector<Tern_DeviceInfo> BasicData::getDevicesOfStore(const QString& storeGuid) const
{
    return filterRecords(m_devices, [&](const Tern_DeviceInfo& d) { return d.storeGuid == storeGuid; });
}

QVector<Tern_ChannelInfo> BasicData::getChannelsOfDevice(const QString& deviceId) const
{
    return filterRecords(m_channels, [&](const Tern_ChannelInfo& c) { return c.deviceId == deviceId; });
}

} // namespace TERN_DATA_MODULE
