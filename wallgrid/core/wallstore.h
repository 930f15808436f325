#pragma once

#include "core/wallpreset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace WALLGRID {

// What Wallgrid keeps about the walls of its servers, in the same SQLite file as the
// server list, in tables of their own beside "matrixServer" (which stays as it is):
//   "wallPreset"     - the saved walls of each server, by name;
//   "screenChannels" - per server and screen, the channels this workstation last sent
//                      there (a layout report carries only their count).
// Rows are keyed by the server's uid, so a renamed server keeps them. Writes report
// whether they reached the file.
class WallStore
{
public:
    static const QString presetTable;  // "wallPreset"
    static const QString channelTable; // "screenChannels"

    explicit WallStore(const QString& databaseFile);
    ~WallStore();
    WallStore(const WallStore&) = delete;
    WallStore& operator=(const WallStore&) = delete;

    bool isOpen() const { return m_db.isOpen(); }

    // Sorted by name.
    QList<WallPreset> presets(const QString& serverUid) const;
    // Adds, or replaces the preset of that name.
    bool savePreset(const QString& serverUid, const WallPreset& preset);
    bool renamePreset(const QString& serverUid, const QString& name, const QString& newName);
    bool deletePreset(const QString& serverUid, const QString& name);

    ScreenChannels rememberedChannels(const QString& serverUid) const;
    bool rememberChannels(const QString& serverUid, int screenNumber, const QList<ChannelInfo>& channels);

private:
    bool exec(const QString& statement, const QVariantList& values) const;
    // The given columns of one server's rows of `table`, ready to step through.
    QSqlQuery rowsOf(const QString& table, const QString& columns, const QString& serverUid) const;

    QString m_connectionName;
    QSqlDatabase m_db;
};

} // namespace WALLGRID
