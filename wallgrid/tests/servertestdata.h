#pragma once

#include "core/wallgridrecords.h"

#include <QUuid>

// A stored-server record as the add dialog would make it.
inline WALLGRID::MatrixServerInfo makeServer(const QString& name, const QString& ip, int port = 9010)
{
    WALLGRID::MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = name;
    server.serverIp = ip;
    server.serverPort = port;
    return server;
}
