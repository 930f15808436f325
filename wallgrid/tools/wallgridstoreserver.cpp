// wallgrid-store-server: stores a matrix server for an invoker in Wallgrid's server list, the
// way the add/edit dialog does (the demo in scripts/run registers its simulator with it).
// A server already stored under that address keeps its name and gets the port; otherwise a
// new one is added. Exits 0 once the server reads back from the file as asked.
//   wallgrid-store-server DATABASE INVOKER PLATFORM NAME IP PORT

#include "core/serverstore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUuid>

#include <optional>

using namespace WALLGRID;

namespace {

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

std::optional<MatrixServerInfo> storedAt(const ServerStore& store, const QString& ip)
{
    for (const MatrixServerInfo& server : store.allServers()) {
        if (server.serverIp == ip)
            return server;
    }
    return std::nullopt;
}

// Adds the server, or moves the one stored at its address to its port.
bool store(const QString& database, const QString& invoker, const QString& platform,
           const MatrixServerInfo& wanted)
{
    ServerStore servers(invoker, platform);
    servers.open(database);
    if (!servers.canSave()) {
        err() << servers.notice() << "\n";
        return false;
    }
    bool saved = false;
    if (std::optional<MatrixServerInfo> stored = storedAt(servers, wanted.serverIp)) {
        stored->serverPort = wanted.serverPort;
        saved = servers.updateServer(*stored);
    } else {
        saved = servers.addServer(wanted);
    }
    if (!saved && !servers.lastError().isEmpty())
        err() << servers.lastError() << "\n";
    return saved;
}

bool readsBack(const QString& database, const QString& invoker, const QString& platform,
               const MatrixServerInfo& wanted)
{
    ServerStore servers(invoker, platform);
    servers.open(database);
    const std::optional<MatrixServerInfo> stored = storedAt(servers, wanted.serverIp);
    return stored && stored->serverPort == wanted.serverPort;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool portOk = false;
    const int port = args.value(5).toInt(&portOk);
    if (args.size() != 6 || !portOk || port <= 0 || port > 65535) {
        err() << "usage: wallgrid-store-server DATABASE INVOKER PLATFORM NAME IP PORT\n";
        return 2;
    }
    const QString& database = args[0];
    MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = args[3];
    server.serverIp = args[4];
    server.serverPort = port;

    if (!store(database, args[1], args[2], server) || !readsBack(database, args[1], args[2], server)) {
        err() << "wallgrid-store-server: could not store " << server.serverName << " in "
              << database << "\n";
        return 1;
    }
    return 0;
}
