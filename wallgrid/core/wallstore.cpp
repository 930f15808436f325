/*
 * Keeps presets and remembered screen channels in SQLite, each row keyed by server uid and holding
 * compact JSON text, read back through presetFromJson and channelsFromJson. If the file does not
 * open, the constructor stops before creating tables; every exec then returns false and rowsOf
 * runs nothing, so the store reads as empty.
 */
#include "core/wallstore.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>

namespace WALLGRID {

const QString WallStore::presetTable = QStringLiteral("wallPreset");
const QString WallStore::channelTable = QStringLiteral("screenChannels");

namespace {

QString compactJson(const QJsonValue& value)
{
    // Anything but an array is written as an object, so a value that is neither becomes an empty
    // object.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

} // namespace

WallStore::WallStore(const QString& databaseFile)
    : m_connectionName(QStringLiteral("WallStore-") + QUuid::createUuid().toString())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(databaseFile);
    // Another program writing the file briefly is waited for, never long: the GUI waits.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=250"));
    if (!m_db.open())
        return;
    exec(QStringLiteral("create table if not exists %1 (server_uid text not null, preset_name text not null, "
                        "preset text not null, primary key (server_uid, preset_name))").arg(presetTable), {});
    exec(QStringLiteral("create table if not exists %1 (server_uid text not null, screen_number int not null, "
                        "channels text not null, primary key (server_uid, screen_number))").arg(channelTable), {});
}

WallStore::~WallStore()
{
    // The handle is dropped before removeDatabase, which expects no live QSqlDatabase copy of the
    // connection.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool WallStore::exec(const QString& statement, const QVariantList& values) const
{
    if (!m_db.isOpen())
        return false;
    QSqlQuery query(m_db);
    query.prepare(statement);
    // Values bind positionally, in the order of the ? placeholders.
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

QSqlQuery WallStore::rowsOf(const QString& table, const QString& columns, const QString& serverUid) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select %1 from %2 where server_uid = ?").arg(columns, table));
    query.addBindValue(serverUid);
    if (m_db.isOpen())
        query.exec(); // a query that did not run yields no rows
    return query;
}

QList<WallPreset> WallStore::presets(const QString& serverUid) const
{
    QList<WallPreset> presets;
    QSqlQuery query = rowsOf(presetTable, QStringLiteral("preset_name, preset"), serverUid);
    while (query.next()) {
        QString error;
        // Unparsable text gives an empty object, which presetFromJson refuses, so a damaged row is
        // skipped rather than failing the list.
        const QJsonObject json = QJsonDocument::fromJson(query.value(1).toString().toUtf8()).object();
        if (std::optional<WallPreset> preset = presetFromJson(json, &error)) {
            // The row's key, not the name inside the JSON, names the preset.
            preset->name = query.value(0).toString();
            presets << *preset;
        }
    }
    std::sort(presets.begin(), presets.end(), [](const WallPreset& a, const WallPreset& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return presets;
}

bool WallStore::savePreset(const QString& serverUid, const WallPreset& preset)
{
    // The primary key is server uid and name, so saving an existing name replaces that row.
    return exec(QStringLiteral("insert or replace into %1 values (?, ?, ?)").arg(presetTable),
                {serverUid, preset.name, compactJson(presetToJson(preset))});
}

bool WallStore::renamePreset(const QString& serverUid, const QString& name, const QString& newName)
{
    std::optional<WallPreset> renamed;
    // Only presets that parse are seen; a rename to the same name meets itself here and returns
    // false.
    for (const WallPreset& preset : presets(serverUid)) {
        if (preset.name == newName)
            return false; // never over another preset
        if (preset.name == name)
            renamed = preset;
    }
    if (!renamed)
        return false;
    renamed->name = newName;
    // One transaction: a rename never loses the preset nor leaves two.
    if (!m_db.transaction())
        return false;
    const bool done = exec(QStringLiteral("delete from %1 where server_uid = ? and preset_name = ?").arg(presetTable),
                           {serverUid, name})
                      && savePreset(serverUid, *renamed);
    // The commit's own result is returned, so a failed commit reports false too.
    return done ? m_db.commit() : (m_db.rollback(), false);
}

bool WallStore::deletePreset(const QString& serverUid, const QString& name)
{
    return exec(QStringLiteral("delete from %1 where server_uid = ? and preset_name = ?").arg(presetTable),
                {serverUid, name});
}

ScreenChannels WallStore::rememberedChannels(const QString& serverUid) const
{
    ScreenChannels remembered;
    QSqlQuery query = rowsOf(channelTable, QStringLiteral("screen_number, channels"), serverUid);
    while (query.next()) {
        QString error;
        // Text that is not a JSON array reads as an empty array, so that screen is remembered as
        // showing no channels.
        const QJsonValue json = QJsonDocument::fromJson(query.value(1).toString().toUtf8()).array();
        if (std::optional<QList<ChannelInfo>> channels = channelsFromJson(json, &error))
            remembered.insert(query.value(0).toInt(), *channels);
    }
    return remembered;
}

bool WallStore::rememberChannels(const QString& serverUid, int screenNumber, const QList<ChannelInfo>& channels)
{
    // One row per server and screen: a new list replaces the old one.
    return exec(QStringLiteral("insert or replace into %1 values (?, ?, ?)").arg(channelTable),
                {serverUid, screenNumber, compactJson(channelsToJson(channels))});
}

} // namespace WALLGRID
