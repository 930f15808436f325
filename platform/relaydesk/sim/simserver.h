#pragma once

#include "relaydeskwire.h"
#include "statewriter.h"
#include "wallstate.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QTcpServer;

namespace relaydesk {

class SimClient;

// Serves one wall to any number of clients over the Relaydesk wire, logs every operation
// as one line on standard output, and keeps the wall in a state file when given one.
// An operation it cannot carry out is refused with a log line and an answer; a client that
// breaks the protocol or a limit (SimClient) is dropped with a log line. The others carry on.
class SimServer : public QObject
{
    Q_OBJECT

public:
    // With pushLayouts, clients that ask for it in their greeting get a layout report
    // after every change of the wall (coalesced, SimClient::schedulePush); without, only
    // the answer to requestLayout.
    SimServer(const WallState& wall, const QString& stateFile, bool pushLayouts, QObject* parent = nullptr);
    ~SimServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    QString errorString() const;
    // Writes the wall to the state file at once, if there is one; returns the reason when
    // it cannot.
    QString saveState();

private:
    void accept();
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
    WallState m_wall;
    std::unique_ptr<StateWriter> m_stateWriter; // none without a state file
    bool m_pushLayouts;
    bool m_unsaved = false;
    int m_nextClientId = 1;
};

} // namespace relaydesk
