#pragma once

#include "relaydeskwire.h"
#include "statewriter.h"
#include "wallstate.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <memory>

class QTcpServer;
class QTimer;

namespace relaydesk {

class SimClient;

// Serves one wall over the Relaydesk wire, logs every operation as one line on standard
// output, and keeps the wall in a state file when given one. An operation it cannot carry
// out is refused with a log line and an answer; a client that breaks the protocol or a
// limit (SimClient) is dropped with a log line. The others carry on.
// It serves at most maxClients clients at once, fewer when the descriptor limit allows
// fewer, and turns newer ones away with a log line: running out of descriptors would
// make every accept fail, and QTcpServer then retries at once, in a busy loop. Should an
// accept fail all the same, it tries again a second later.
class SimServer : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        int maxClients = 64;
        int idleTimeoutMs = 10000; // for a greeted client that sends nothing (SimClient)
    };
    static constexpr int acceptRetryMs = 1000;
    // Descriptors kept for the program itself, its state file and turning a client away.
    static constexpr int reservedDescriptors = 32;

    // With pushLayouts, clients that ask for it in their greeting get a layout report
    // after every change of the wall (coalesced, SimClient::schedulePush); without, only
    // the answer to requestLayout.
    SimServer(const WallState& wall, const QString& stateFile, const Limits& limits, bool pushLayouts,
              QObject* parent = nullptr);
    ~SimServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    // Writes the wall to the state file at once, if there is one; returns the reason when
    // it cannot.
    QString saveState();

private:
    void accept();
    void retryAcceptingLater();
    // Forgets a client that left or was dropped. One that leaves the wall in arrange mode
    // (a program killed midway) is logged: the wall stays so, as a real server's does.
    void release(SimClient* client);
    void handle(SimClient* client, const QJsonObject& message);
    void greet(SimClient* client, const QJsonObject& message);
    void refuse(SimClient* client, const QString& op, const QString& reason);
    void drop(SimClient* client, const QString& reason);
    // Once per turn of a client, not per operation; the write itself is on StateWriter's
    // thread.
    void saveIfChanged();
    void log(const QString& line);
    void schedulePushes();

    QTcpServer* m_server;
    QTimer* m_acceptRetry;
    Limits m_limits;
    int m_maxClients; // what the limits and the descriptors allow
    QSet<SimClient*> m_clients;
    SimClient* m_arranger = nullptr; // the client that turned arrange mode on, while it is on
    WallState m_wall;
    std::unique_ptr<StateWriter> m_stateWriter; // none without a state file
    bool m_pushLayouts;
    bool m_unsaved = false;
    int m_nextClientId = 1;
};

} // namespace relaydesk
