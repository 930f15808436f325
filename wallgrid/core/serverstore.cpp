#include "core/serverstore.h"

#include <QCoreApplication>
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
    if (!m_db.open())
        return;

    if (m_db.tables(QSql::Tables).contains(tableName, Qt::CaseSensitive))
        load();
    else
        createTable();
}

bool ServerStore::isOpen() const
{
    return m_db.isOpen();
}

void ServerStore::createTable()
{
    // Goes through the translation lookup like every text of the program; the shipped
    // translation leaves it as written.
    const QString statement = QCoreApplication::translate(
        "QObject",
        "create table '%1'( server_uid text , server_name text, server_ip text, "
        "server_port int, server_user_name text, server_user_password text, "
        "invoker_name text, invoker_platform_name text )");
    QSqlQuery query(m_db);
    query.exec(statement.arg(tableName));
}

void ServerStore::load()
{
    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kSelectStatement).arg(tableName));
    query.addBindValue(m_invokerName);
    query.addBindValue(m_invokerPlatformName);
    if (!query.exec())
        return;
    while (query.next()) {
        MatrixServerInfo server;
        server.serverUid = query.value(0).toString();
        server.serverName = query.value(1).toString();
        server.serverIp = query.value(2).toString();
        server.serverPort = query.value(3).toInt(); // not a number -> 0
        server.serverUserName = query.value(4).toString();
        server.serverUserPassword = query.value(5).toString();
        m_servers.insert(server.serverName, server);
    }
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

void ServerStore::addServer(const MatrixServerInfo& server)
{
    if (contains(server) || !isOpen())
        return;

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kInsertStatement).arg(tableName));
    for (const QVariant& value :
         {QVariant(server.serverUid), QVariant(server.serverName), QVariant(server.serverIp),
          QVariant(server.serverPort), QVariant(server.serverUserName),
          QVariant(server.serverUserPassword), QVariant(m_invokerName),
          QVariant(m_invokerPlatformName)})
        query.addBindValue(value);
    query.exec();

    m_servers.insert(server.serverName, server);
}

void ServerStore::updateServer(const MatrixServerInfo& server)
{
    if (!isOpen())
        return;

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kUpdateStatement).arg(tableName));
    query.addBindValue(server.serverName);
    query.addBindValue(server.serverPort);
    query.addBindValue(server.serverUid);
    query.exec();

    // One map entry per row, whatever name the row had before.
    for (auto it = m_servers.begin(); it != m_servers.end();) {
        if (it->serverUid == server.serverUid)
            it = m_servers.erase(it);
        else
            ++it;
    }
    m_servers.insert(server.serverName, server);
}

void ServerStore::deleteServer(const QString& serverName)
{
    const auto it = m_servers.constFind(serverName);
    if (!isOpen() || it == m_servers.constEnd())
        return;

    QSqlQuery query(m_db);
    query.prepare(QString::fromLatin1(kDeleteStatement).arg(tableName));
    query.addBindValue(it->serverUid);
    query.exec();

    m_servers.remove(serverName);
}

} // namespace WALLGRID
