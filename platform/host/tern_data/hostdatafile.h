#pragma once

#include "ternrecords.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace TERN_DATA_MODULE {

// The host's site directory as read from its data file (JSON):
//   {"stores": [{"guid", "name", "address", "contact", "phone", "lng", "lat", "opened",
//                "devices": [{"id", "name", "type", "ip", "serial",
//                             "channels": [{"index", "name", "guid"}]}]}]}
struct HostDataSet
{
    QVector<Tern_StoreInfo> stores;
    QVector<Tern_DeviceInfo> devices;
    QVector<Tern_ChannelInfo> channels;
    QStringList openedStores;
};

class HostDataFile
{
public:
    // Reads the file's JSON object; false with a message when it cannot be read or parsed.
    static bool readJson(const QString& path, QJsonObject* root, QString* error);
    // Checks and converts the directory; false with a message naming the first bad entry
    // (missing identifier or name, coordinates out of range, duplicate identifiers).
    static bool parse(const QJsonObject& root, HostDataSet* data, QString* error);
    // Hands a parsed directory to BasicData and opens its "opened" stores in StoreData.
    static void apply(const HostDataSet& data);
    // readJson + parse + apply.
    static bool load(const QString& path, QString* error);
};

} // namespace TERN_DATA_MODULE
