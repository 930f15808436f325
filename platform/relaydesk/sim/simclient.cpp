/*
 * Serves one TCP client of the simulator. Socket bytes are read in chunks into a MessageReader,
 * and complete messages are handed on through messageArrived in turns queued on the event loop.
 * Five single-shot timers watch the greeting, a stall inside a message, unread answers and
 * idleness, and pace layout pushes. readyRead, bytesWritten and disconnected only schedule a turn;
 * serve() is the only place that reads. A turn yields after messagesPerTurn messages or
 * turnBudgetMs, and pauses while too many answer bytes are unread. Pushed layouts are paced by
 * pushIntervalMs and skipped when unchanged.
 */
#include "simclient.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace relaydesk {

namespace {

// Each timer is a child of the client, so it is deleted with it, and none runs until started.
QTimer* singleShotTimer(int intervalMs, QObject* parent)
{
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(intervalMs);
    return timer;
}

// Starts the timer over when `run`, stops it otherwise.
void runAfresh(QTimer* timer, bool run)
{
    if (run)
        timer->start();
    else
        timer->stop();
}

} // namespace

SimClient::SimClient(QTcpSocket* socket, int id, int idleTimeoutMs, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
    , m_greetingTimer(singleShotTimer(greetingTimeoutMs, this))
    , m_midMessageTimer(singleShotTimer(midMessageTimeoutMs, this))
    , m_notReadingTimer(singleShotTimer(notReadingTimeoutMs, this))
    , m_idleTimer(singleShotTimer(idleTimeoutMs, this))
    , m_pushTimer(singleShotTimer(0, this))
{
    // As a child of the client, the socket is deleted together with it.
    socket->setParent(this);
    // Beyond this Qt stops reading the socket, and the client's sends wait in the network.
    socket->setReadBufferSize(readChunkBytes);
    connect(socket, &QTcpSocket::readyRead, this, &SimClient::scheduleTurn);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        // Once the unwritten backlog is back to unreadAnswersBytes or less, reading resumes; while
        // it stays above, each written chunk restarts the not-reading timer, so only a client that
        // reads nothing for notReadingTimeoutMs fails.
        if (!answersPileUp()) {
            m_notReadingTimer->stop();
            scheduleTurn();
        } else if (m_notReadingTimer->isActive()) {
            m_notReadingTimer->start(); // it does read, slowly
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        m_peerGone = true;
        scheduleTurn(); // what it sent before hanging up still counts
    });
    connect(m_greetingTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("no greeting within %1 ms").arg(greetingTimeoutMs));
    });
    connect(m_midMessageTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("stopped in the middle of a message for %1 ms").arg(midMessageTimeoutMs));
    });
    connect(m_notReadingTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("not reading its answers (%1 bytes unread for %2 ms)")
                 .arg(m_socket->bytesToWrite()).arg(notReadingTimeoutMs));
    });
    connect(m_pushTimer, &QTimer::timeout, this, &SimClient::pushDue);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("sent nothing for %1 ms").arg(m_idleTimer->interval()));
    });
    m_greetingTimer->start();
    scheduleTurn(); // bytes may have come with the connection
}

QString SimClient::peer() const
{
    return QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
}

void SimClient::setGreeted()
{
    m_greeted = true;
    m_greetingTimer->stop();
}

void SimClient::send(const QJsonObject& message)
{
    if (m_open && !m_peerGone)
        m_socket->write(encodeMessage(message));
}

void SimClient::schedulePush()
{
    if (!m_takesPushedLayouts || !m_open || m_pushTimer->isActive())
        return;
    // If the last push was 30 ms ago, the wait is pushIntervalMs minus 30, and a negative result
    // is clamped to 0; with no push yet the wait is 0.
    const qint64 wait = m_sinceLastPush.isValid() ? pushIntervalMs - m_sinceLastPush.elapsed() : 0;
    // Even "at once" waits for the end of this turn, whose other changes it then carries.
    m_pushTimer->start(int(qMax<qint64>(0, wait)));
}

void SimClient::sendLayout(const QJsonObject& layout, bool pushed)
{
    // Only pushed layouts are skipped when equal to the last one sent and restart the interval
    // clock; a requested layout always goes out and becomes the new base for that comparison.
    if (pushed && layout == m_lastLayout)
        return;
    if (pushed)
        m_sinceLastPush.start();
    m_lastLayout = layout;
    send(layout);
}

void SimClient::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_pushTimer->stop();
    m_greetingTimer->stop();
    m_midMessageTimer->stop();
    m_notReadingTimer->stop();
    m_idleTimer->stop();
    // Dropping the connections before abort keeps abort's own signals from reaching the handlers
    // above.
    m_socket->disconnect(this);
    m_socket->abort();
}

void SimClient::scheduleTurn()
{
    // One queued serve call covers any number of signals that arrive before it runs.
    if (m_turnScheduled || !m_open)
        return;
    m_turnScheduled = true;
    QMetaObject::invokeMethod(this, &SimClient::serve, Qt::QueuedConnection);
}

void SimClient::serve()
{
    m_turnScheduled = false;
    QElapsedTimer turn;
    turn.start();
    int handedOn = 0;
    while (m_open) {
        // Once the peer has hung up, unread answers no longer pause the turn, so its remaining
        // messages are still handled.
        if (answersPileUp() && !m_peerGone) {
            m_idleTimer->stop(); // held up by us, not idle
            if (!m_notReadingTimer->isActive())
                m_notReadingTimer->start();
            break; // resumed when its answers drain
        }
        // Because handedOn must be above 0, every turn hands on at least one message even when the
        // time budget is already spent.
        if (handedOn == messagesPerTurn || (handedOn > 0 && turn.hasExpired(turnBudgetMs))) {
            scheduleTurn(); // after the other clients had theirs
            break;
        }
        QJsonObject message;
        const MessageReader::Result result = m_reader.next(&message);
        if (result == MessageReader::Result::Error) {
            fail(m_reader.error());
            break;
        }
        if (result == MessageReader::Result::Message) {
            ++handedOn;
            emit messageArrived(message);
            continue;
        }
        if (readMore())
            continue;
        // Reached only when no complete message is left and the socket has no more bytes, so
        // everything the peer sent before hanging up has been handled.
        if (m_peerGone) {
            close();
            emit finished();
            break;
        }
        // Once greeted, quiet between messages is fine for a while; quiet within one is not.
        const bool midMessage = m_reader.pendingBytes() > 0;
        runAfresh(m_midMessageTimer, m_greeted && midMessage);
        runAfresh(m_idleTimer, m_greeted && !midMessage);
        break;
    }
    if (handedOn > 0 && m_open)
        emit turnEnded();
}

bool SimClient::readMore()
{
    // Reads at most readChunkBytes, so one call never empties a large backlog at once; an empty
    // result means nothing is waiting.
    const QByteArray bytes = m_socket->read(readChunkBytes);
    if (bytes.isEmpty())
        return false;
    m_reader.append(bytes.constData(), bytes.size());
    return true;
}

bool SimClient::answersPileUp() const
{
    return m_socket->bytesToWrite() > unreadAnswersBytes;
}

void SimClient::fail(const QString& reason)
{
    // The guard means failed is emitted at most once, and never after close().
    if (!m_open)
        return;
    emit failed(reason);
    close();
}

} // namespace relaydesk
