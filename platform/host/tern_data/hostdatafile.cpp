/*
 * Turns the JSON site file into a HostDataSet and hands it to the directory singletons. SiteParser
 * walks each store, then its devices, then their channels, appending records as it goes and
 * remembering every store guid and device id seen in the file; the first bad entry stops it with a
 * message. parse clears the set before it starts and again on failure, so callers get all the
 * records or none. load calls apply only after both reading and parsing succeed, which leaves
 * BasicData and StoreData untouched when the file is bad.
 */
#include "hostdatafile.h"

#include "basicdata.h"
#include "storedata.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace TERN_DATA_MODULE {

namespace {

// One parser serves the whole file, so its sets of seen identifiers span all stores: a device id
// repeated under two different stores is also a duplicate.
class SiteParser
{
public:
    explicit SiteParser(HostDataSet* data) : m_data(data) {}

    bool parseStore(const QJsonObject& json);
    QString error() const { return m_error; }

private:
    bool parseDevice(const QJsonObject& json, const QString& storeGuid);
    bool parseChannel(const QJsonObject& json, const QString& deviceId);
    // Keeps the message and returns false, so each check can end with a single return.
    bool fail(const QString& message)
    {
        m_error = message;
        return false;
    }

    HostDataSet* m_data;
    QSet<QString> m_storeGuids;
    QSet<QString> m_deviceIds;
    QString m_error;
};

bool SiteParser::parseStore(const QJsonObject& json)
{
    Tern_StoreInfo store;
    store.storeGuid = json.value("guid").toString();
    store.storeName = json.value("name").toString();
    store.address = json.value("address").toString();
    store.contactName = json.value("contact").toString();
    store.contactPhone = json.value("phone").toString();
    if (store.storeGuid.isEmpty() || store.storeName.isEmpty())
        return fail(QStringLiteral("a store without \"guid\" or \"name\""));
    // Duplicates are checked before coordinates, so a repeated guid is reported as a duplicate
    // even when its coordinates are also bad.
    if (m_storeGuids.contains(store.storeGuid))
        return fail(QStringLiteral("store %1 appears twice").arg(store.storeGuid));
    const QJsonValue lng = json.value("lng");
    const QJsonValue lat = json.value("lat");
    // Coordinates must be JSON numbers within range; a quoted "116.4" fails, and so does a
    // longitude of 181.
    if (!lng.isDouble() || !lat.isDouble() || qAbs(lng.toDouble()) > 180.0 || qAbs(lat.toDouble()) > 90.0)
        return fail(QStringLiteral("store %1 has no valid \"lng\"/\"lat\"").arg(store.storeGuid));
    store.longitude = lng.toDouble();
    store.latitude = lat.toDouble();
    m_storeGuids.insert(store.storeGuid);
    // The store is appended before its devices are checked; a failing device leaves it here, but
    // parse then clears the whole set.
    m_data->stores.append(store);
    // A missing "opened" reads as false.
    if (json.value("opened").toBool())
        m_data->openedStores.append(store.storeGuid);

    for (const QJsonValue& device : json.value("devices").toArray()) {
        if (!parseDevice(device.toObject(), store.storeGuid))
            return false;
    }
    return true;
}

bool SiteParser::parseDevice(const QJsonObject& json, const QString& storeGuid)
{
    Tern_DeviceInfo device;
    device.deviceId = json.value("id").toString();
    device.deviceName = json.value("name").toString();
    device.deviceType = json.value("type").toString();
    device.ipAddress = json.value("ip").toString();
    device.serialNumber = json.value("serial").toString();
    device.storeGuid = storeGuid;
    if (device.deviceId.isEmpty())
        return fail(QStringLiteral("a device of store %1 has no \"id\"").arg(storeGuid));
    if (m_deviceIds.contains(device.deviceId))
        return fail(QStringLiteral("device %1 appears twice").arg(device.deviceId));
    m_deviceIds.insert(device.deviceId);

    const QJsonArray channels = json.value("channels").toArray();
    QSet<int> indexes;
    for (const QJsonValue& channel : channels) {
        // A missing or non-numeric index reads as -1 and is rejected; with indexes 1, 2, 1 the
        // third channel fails.
        const int index = channel.toObject().value("index").toInt(-1);
        if (index < 0 || indexes.contains(index))
            return fail(QStringLiteral("device %1 has a channel without a valid, unique \"index\"").arg(device.deviceId));
        indexes.insert(index);
        if (!parseChannel(channel.toObject(), device.deviceId))
            return false;
    }
    // Reached only when every channel parsed, so the count equals the number of channel entries.
    device.channelCount = channels.size();
    m_data->devices.append(device);
    return true;
}

bool SiteParser::parseChannel(const QJsonObject& json, const QString& deviceId)
{
    Tern_ChannelInfo channel;
    channel.deviceId = deviceId;
    // parseDevice has already checked this index as non-negative, so this reads the same value.
    channel.channelIndex = json.value("index").toInt();
    channel.channelName = json.value("name").toString();
    channel.channelGuid = json.value("guid").toString();
    if (channel.channelName.isEmpty())
        return fail(QStringLiteral("channel %1 of device %2 has no \"name\"").arg(channel.channelIndex).arg(deviceId));
    m_data->channels.append(channel);
    return true;
}

} // namespace

bool HostDataFile::readJson(const QString& path, QJsonObject* root, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Invalid JSON fails here, and so does a top-level array.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    *root = document.object();
    return true;
}

bool HostDataFile::parse(const QJsonObject& root, HostDataSet* data, QString* error)
{
    *data = HostDataSet();
    SiteParser parser(data);
    for (const QJsonValue& store : root.value("stores").toArray()) {
        if (!parser.parseStore(store.toObject())) {
            *error = parser.error();
            *data = HostDataSet();
            return false;
        }
    }
    return true;
}

void HostDataFile::apply(const HostDataSet& data)
{
    ZOCOMMON::ZoSingleton<BasicData>::_instance().setRecords(data.stores, data.devices, data.channels);
    StoreData& storeData = ZOCOMMON::ZoSingleton<StoreData>::_instance();
    storeData.closeAllStores();
    for (const QString& guid : data.openedStores)
        storeData.openStore(guid);
}

bool HostDataFile::load(const QString& path, QString* error)
{
    QJsonObject root;
    HostDataSet data;
    if (!readJson(path, &root, error) || !parse(root, &data, error))
        return false;
    apply(data);
    return true;
}

} // namespace TERN_DATA_MODULE
