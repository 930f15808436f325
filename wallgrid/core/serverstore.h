#pragma once

#include "core/wallgridrecords.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

namespace WALLGRID {

// The operator's matrix servers: durably in the "matrixServer" table of a SQLite file,
// in memory in a name-ordered map that every screen reads. The table is shared by all
// invokers; this store sees and adds only the rows of its own invoker.
//
// Failures are silent by design: a database that does not open leaves an empty list and
// makes add/update/delete no-ops; a failed statement still changes the map.
class ServerStore
{
public:
    static const QString connectionName; // "Wallgrid"
    static const QString tableName;      // "matrixServer"

    ServerStore(const QString& invokerName, const QString& invokerPlatformName);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // Opens (creating when needed) the database file and loads this invoker's rows.
    void open(const QString& databaseFile);
    bool isOpen() const;

    int serverCount() const { return m_servers.size(); }
    QList<MatrixServerInfo> allServers() const { return m_servers.values(); }
    MatrixServerInfo firstServer() const;
    MatrixServerInfo serverByName(const QString& serverName) const;

    void addServer(const MatrixServerInfo& server);
    void updateServer(const MatrixServerInfo& server);
    void deleteServer(const QString& serverName);

private:
    void createTable();
    void load();
    bool contains(const MatrixServerInfo& server) const;

    QString m_invokerName;
    QString m_invokerPlatformName;
    QSqlDatabase m_db;
    QMap<QString, MatrixServerInfo> m_servers;
};

} // namespace WALLGRID
