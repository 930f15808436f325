#pragma once

#include "core/wallgridrecords.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

class QSqlError;
class QSqlQuery;

namespace WALLGRID {

// The operator's matrix servers: durably in the "matrixServer" table of a SQLite file,
// in memory in a name-ordered map that every screen reads. The table is shared by all
// invokers; this store sees and adds only the rows of its own invoker.
//
// The store says what it could do with its file (state(), notice()): a file that cannot be
// read is never written, a file that cannot be written is shown read-only, and a file that
// another program holds locked is tried again (retry()) rather than waited for. A save that
// fails leaves the map as it was and returns false (lastError() says why).
class ServerStore
{
public:
    static const QString connectionName; // "Wallgrid"
    static const QString tableName;      // "matrixServer"

    enum class State {
        Writable,   // read, and saves go to the file
        ReadOnly,   // read (or missing); the file or its folder cannot be written
        Busy,       // read; another program is writing to the file, saves wait until it ends
        Locked,     // not read: another program holds the file locked
        Unreadable, // damaged, not a database or not openable: left untouched
    };

    ServerStore(const QString& invokerName, const QString& invokerPlatformName);
    ~ServerStore();
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    // Opens (creating when needed) the database file and loads this invoker's rows. Waits
    // for another program's lock only briefly: a locked file leaves the state Busy or Locked.
    void open(const QString& databaseFile);
    bool isOpen() const;

    State state() const { return m_state; }
    bool canSave() const { return m_state == State::Writable; }
    // True while the file is locked by another program and worth trying again.
    bool needsRetry() const { return m_state == State::Busy || m_state == State::Locked; }
    // Tries a locked file again, without waiting; true when the state or the list changed.
    bool retry();
    // What the operator should know about the file, naming it; empty while it is writable.
    QString notice() const;
    // Why the last failed save failed, naming the file.
    QString lastError() const { return m_lastError; }

    int serverCount() const { return m_servers.size(); }
    QList<MatrixServerInfo> allServers() const { return m_servers.values(); }
    MatrixServerInfo firstServer() const;
    MatrixServerInfo serverByName(const QString& serverName) const;

    // Each returns true once the file holds the change; otherwise nothing changed.
    // Adding a duplicate uid, name or address is refused without a word (false, no error).
    bool addServer(const MatrixServerInfo& server);
    bool updateServer(const MatrixServerInfo& server);
    bool deleteServer(const QString& serverName);

private:
    void read();
    bool readList();
    void checkWritable();
    bool run(QSqlQuery& query);
    bool save(QSqlQuery& query);
    void fail(const QSqlError& error);
    bool contains(const MatrixServerInfo& server) const;
    void setBusyTimeout(int milliseconds);
    QString filePath() const;

    QString m_invokerName;
    QString m_invokerPlatformName;
    QSqlDatabase m_db;
    QMap<QString, MatrixServerInfo> m_servers;
    State m_state = State::Unreadable;
    QString m_lastError; // of the last failed save
};

} // namespace WALLGRID
