#include "core/serverstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace WALLGRID {

const QString ServerStore::connectionName = QStringLiteral("Wallgrid");
const QString ServerStore::tableName = QStringLiteral("matrixServer");

namespace {

// Values never enter the SQL text: they are bound to the '?' placeholders, so quotes,
// percent signs or SQL fragments in a name are stored as they are and alter nothing.
const char kSelectStatement[] =
    "select * from '%1' where invoker_name = ? and invoker_platform_name = ? ";
const char kInsertStatement[] = "insert into '%1' values(?, ?, ?, ?, ?, ?, ?, ?)";
const char kUpdateStatement[] =
    "update '%1' set server_name = ?, server_port = ? where server_uid = ? ";
const char kDeleteStatement[] = "delete from '%1' where server_uid = ? ";

// How long a statement waits for another program's lock: briefly while starting, so that a
// locked file does not hold up the window; a little longer for a save the operator asked for;
// not at all when trying again in the background.
constexpr int kStartWaitMs = 200;
constexpr int kSaveWaitMs = 1000;

// SQLite's result codes, as the driver reports them.
bool isLock(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 5 || code == 6; // SQLITE_BUSY, SQLITE_LOCKED
}

bool isDamage(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 11 || code == 26; // SQLITE_CORRUPT, SQLITE_NOTADB
}

QString text(const char* source)
{
    return QCoreApplication::translate("QObject", source);
}

} // namespace

ServerStore::ServerStore(const QString& invokerName, const QString& invokerPlatformName)
    : m_invokerName(invokerName)
    , m_invokerPlatformName(invokerPlatformName)
{
}

ServerStore::~ServerStore()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
}

void ServerStore::open(const QString& databaseFile)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    m_db.setDatabaseName(databaseFile);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kStartWaitMs));
    if (!m_db.open()) {
        // A file that is not there could not be made; one that is could not be opened.
        m_state = QFileInfo::exists(databaseFile) ? State::Unreadable : State::ReadOnly;
        return;
    }
    read();
    setBusyTimeout(kSaveWaitMs);
}

bool ServerStore::isOpen() const
{
    return m_db.isOpen();
}

bool ServerStore::retry()
{
    if (!needsRetry())
        return false;
    const State before = m_state;
    setBusyTimeout(0);
    if (m_state == State::Locked)
        read();
    else
        checkWritable();
    if (m_state == State::Writable && before == State::Busy)
        read(); // the other program may have changed the list meanwhile
    setBusyTimeout(kSaveWaitMs);
    return m_state != before;
}

// Reads the whole file afresh; the state tells how far that went. The list shown changes
// only when it was read.
void ServerStore::read()
{
    QSqlQuery check(m_db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
        m_state = isLock(check.lastError()) ? State::Locked : State::Unreadable;
        return;
    }
    if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
        m_state = State::Unreadable;
        return;
    }
    check.finish();
    if (!readList())
        return;
    checkWritable();
}

bool ServerStore::readList()
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?"));
    query.addBindValue(tableName);
    if (!run(query))
        return false;
    query.next();
    const bool haveTable = query.value(0).toInt() > 0;
    query.finish();
    if (!haveTable) {
        // Goes through the translation lookup like every text of the program; the shipped
        // translation leaves it as written. If it cannot be made, the write check says why.
        const QString create = text("create table '%1'( server_uid text , server_name text, server_ip text, "
                                    "server_port int, server_user_name text, server_user_password text, "
                                    "invoker_name text, invoker_platform_name text )");
        query.exec(create.arg(tableName));
        if (isLock(query.lastError())) {
            m_state = State::Locked;
            return false;
        }
        m_servers.clear();
        return true;
    }

    query.prepare(QString::fromLatin1(kSelectStatement).arg(tableName));
    query.addBindValue(m_invokerName);
    query.addBindValue(m_invokerPlatformName);
    if (!run(query))
        return false;
    QMap<QString, MatrixServerInfo> servers;
    while (query.next()) {
        MatrixServerInfo server;
        server.serverUid = query.value(0).toString();
        server.serverName = query.value(1).toString();
        server.serverIp = query.value(2).toString();
        server.serverPort = query.value(3).toInt(); // not a number -> 0
        server.serverUserName = query.value(4).toString();
        server.serverUserPassword = query.value(5).toString();
        servers.insert(server.serverName, server);
    }
    if (query.lastError().isValid()) { // a damaged page met half way
        m_state = isLock(query.lastError()) ? State::Locked : State::Unreadable;
        return false;
    }
    m_servers = servers;
    return true;
}

// Whether a save would reach the file: a write transaction that touches the header and is
// rolled back, so the file's bytes stay as they are.
void ServerStore::checkWritable()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_state = isLock(query.lastError()) ? State::Busy : State::ReadOnly;
        return;
    }
    int version = 0;
    if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
        version = query.value(0).toInt();
    query.finish();
    const bool written = query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    const QSqlError error = query.lastError();
    query.exec(QStringLiteral("ROLLBACK"));
    if (written)
        m_state = State::Writable;
    else
        m_state = isLock(error) ? State::Busy : State::ReadOnly;
}

// Runs a read; a failure sets the state.
bool ServerStore::run(QSqlQuery& query)
{
    if (query.exec())
        return true;
    m_state = isLock(query.lastError()) ? State::Locked : State::Unreadable;
    return false;
}

// Runs a write; a failure is kept for lastError() and sets the state.
bool ServerStore::save(QSqlQuery& query)
{
    if (query.exec())
        return true;
    fail(query.lastError());
    return false;
}

void ServerStore::fail(const QSqlError& error)
{
    m_lastError = text("The server could not be saved in %1: %2").arg(filePath(), error.databaseText());
    if (isLock(error))
        m_state = State::Busy;
    else if (isDamage(error))
        m_state = State::Unreadable;
    else
        m_state = State::ReadOnly;
}

void ServerStore::setBusyTimeout(int milliseconds)
{
    if (m_db.isOpen())
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

QString ServerStore::filePath() const
{
    return QDir::toNativeSeparators(QFileInfo(m_db.databaseName()).absoluteFilePath());
}

QString ServerStore::notice() const
{
    switch (m_state) {
    case State::Writable:
        return QString();
    case State::ReadOnly:
        return text("The server list %1 cannot be written. The servers are shown read-only.").arg(filePath());
    case State::Busy:
        return text("Another program is writing to the server list %1. The servers are shown read-only "
                    "until it has finished.")
            .arg(filePath());
    case State::Locked:
        return text("The server list could not be read: %1 is locked by another program. Wallgrid keeps "
                    "trying and shows the servers once the file is free.")
            .arg(filePath());
    case State::Unreadable:
        break;
    }
    return text("The server list could not be read: %1 is damaged or is not a database. Wallgrid leaves "
                "the file as it is and cannot save servers until it is repaired or removed.")
        .arg(filePath());
}

MatrixServerInfo ServerStore::firstServer() const
{
    return m_servers.isEmpty() ? MatrixServerInfo() : m_servers.first();
}

MatrixServerInfo ServerStore::serverByName(const QString& serverName) const
{
    return m_servers.value(serverName);
}

bool ServerStore::contains(const MatrixServerInfo& server) const
{
    for (const MatrixServerInfo& stored : m_servers) {
        if (stored.serverUid == server.serverUid || stored.serverIp == server.serverIp
            || stored.serverName == server.serverName)
            return true;
    }
    return false;
}

bool ServerStore::addServer(const MatrixServerInfo& server)
{
    m_lastError.clear();
    if (contains(server))
        return false;
    if (!canSave()) {
        m_lastError = notice();
        return false;
    }

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kInsertStatement).arg(tableName));
    for (const QVariant& value :
         {QVariant(server.serverUid), QVariant(server.serverName), QVariant(server.serverIp),
          QVariant(server.serverPort), QVariant(server.serverUserName),
          QVariant(server.serverUserPassword), QVariant(m_invokerName),
          QVariant(m_invokerPlatformName)})
        query.addBindValue(value);
    if (!save(query))
        return false;

    m_servers.insert(server.serverName, server);
    return true;
}

bool ServerStore::updateServer(const MatrixServerInfo& server)
{
    m_lastError.clear();
    if (!canSave()) {
        m_lastError = notice();
        return false;
    }

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kUpdateStatement).arg(tableName));
    query.addBindValue(server.serverName);
    query.addBindValue(server.serverPort);
    query.addBindValue(server.serverUid);
    if (!save(query))
        return false;

    // One map entry per row, whatever name the row had before.
    for (auto it = m_servers.begin(); it != m_servers.end();) {
        if (it->serverUid == server.serverUid)
            it = m_servers.erase(it);
        else
            ++it;
    }
    m_servers.insert(server.serverName, server);
    return true;
}

bool ServerStore::deleteServer(const QString& serverName)
{
    m_lastError.clear();
    const auto it = m_servers.constFind(serverName);
    if (it == m_servers.constEnd())
        return false;
    if (!canSave()) {
        m_lastError = notice();
        return false;
    }

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kDeleteStatement).arg(tableName));
    query.addBindValue(it->serverUid);
    if (!save(query))
        return false;

    m_servers.remove(serverName);
    return true;
}

} // namespace WALLGRID
