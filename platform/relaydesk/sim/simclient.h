#pragma once

#include "relaydeskwire.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

class QTcpSocket;
class QTimer;

namespace relaydesk {

// One client of the simulator, seen from the server: cuts its bytes into messages and hands
// them on a few per turn, so that a client that never pauses cannot hold the others up.
// What it keeps is bounded both ways: it reads no more than it needs for the next message,
// and it stops taking requests while its answers pile up unread. It gives up on a client
// that does not greet in time, stops in the middle of a message, stops reading, or, once
// greeted, sends nothing for idleTimeoutMs (the SDK pings every second when it has
// nothing else to say, so only a dead or forgotten client stays quiet that long).
class SimClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int messagesPerTurn = 16;
    static constexpr int turnBudgetMs = 5; // a turn ends after this, even short of 16
    static constexpr qint64 readChunkBytes = 64 * 1024;       // also the socket's read buffer
    static constexpr qint64 unreadAnswersBytes = 256 * 1024;  // no requests taken beyond this
    static constexpr int greetingTimeoutMs = 10000;
    static constexpr int midMessageTimeoutMs = 5000; // no byte while a message is begun
    static constexpr int notReadingTimeoutMs = 5000; // no answer byte taken while held up
    static constexpr int pushIntervalMs = 100; // at most one pushed layout report per this

    // Takes over the connected socket.
    SimClient(QTcpSocket* socket, int id, int idleTimeoutMs, QObject* parent = nullptr);

    int id() const { return m_id; }
    QString peer() const;
    bool isGreeted() const { return m_greeted; }
    void setGreeted();

    void send(const QJsonObject& message);

    // Layout reports sent unasked after every change of the wall, for a client that asked
    // for them in its greeting.
    void setTakesPushedLayouts(bool on) { m_takesPushedLayouts = on; }
    // The wall changed: pushDue follows once, at once or when pushIntervalMs have passed
    // since the last push, so a burst of changes costs one report, the newest.
    void schedulePush();
    // A layout report, asked for or pushed; a pushed one equal to the last report this
    // client got is not sent again.
    void sendLayout(const QJsonObject& layout, bool pushed);
    // Closes the connection at once; nothing is emitted afterwards.
    void close();

signals:
    void messageArrived(const QJsonObject& message);
    // After the messages of one turn (at least one).
    void turnEnded();
    // The client broke the protocol or one of the limits; the connection is still open.
    void failed(const QString& reason);
    // The client hung up and every message it sent before has been handed on.
    void finished();
    // Time to push the wall's layout (see schedulePush).
    void pushDue();

private:
    void serve();
    void scheduleTurn();
    // Moves bytes from the socket into the reader; false when there were none.
    bool readMore();
    bool answersPileUp() const;
    void fail(const QString& reason);

    QTcpSocket* m_socket;
    int m_id;
    bool m_greeted = false;
    bool m_open = true;
    bool m_peerGone = false;
    bool m_turnScheduled = false;
    MessageReader m_reader;
    QTimer* m_greetingTimer;
    QTimer* m_midMessageTimer;
    QTimer* m_notReadingTimer;
    QTimer* m_idleTimer;
    bool m_takesPushedLayouts = false;
    QTimer* m_pushTimer;
    QElapsedTimer m_sinceLastPush; // invalid before the first push
    QJsonObject m_lastLayout;      // the last report sent, either kind
};

} // namespace relaydesk
