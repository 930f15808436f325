#pragma once

#include "relaydeskwire.h"
#include "wallstate.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace relaydesk {

// Serves one wall to any number of clients over the Relaydesk wire, logs every operation
// as one line on standard output, and keeps the wall in a state file when given one.
// A client that breaks the protocol is dropped with a log line; the others carry on.
class SimServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int greetingTimeoutMs = 10000;

    SimServer(const WallState& wall, const QString& stateFile, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;

private:
    struct Client
    {
        int id = 0;
        bool greeted = false;
        MessageReader reader;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void handle(QTcpSocket* socket, Client& client, const QJsonObject& message);
    void drop(QTcpSocket* socket, const QString& reason);
    void send(QTcpSocket* socket, const QJsonObject& message);
    void saveState();
    void log(const QString& line);

    QTcpServer* m_server;
    WallState m_wall;
    QString m_stateFile;
    QHash<QTcpSocket*, Client> m_clients;
    int m_nextClientId = 1;
};

} // namespace relaydesk
