/*
 * Accepts connections, wraps each socket in a SimClient and routes what it hands on through
 * handle. An ungreeted client's first message goes to greet. Ping, requestLayout and dumpState are
 * answered without touching the wall, and every other operation goes to WallState::apply. A
 * successful change marks the wall unsaved and asks every client to schedule a layout push, while
 * the save waits for the client's turnEnded, its departure or its drop. Clients leave through
 * release, which forgets them and clears m_arranger if they held it.
 */
#include "simserver.h"

#include "simclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace relaydesk {

namespace {

// How many clients the descriptor limit leaves room for.
int clientsTheDescriptorsAllow()
{
    // A failed query or an unlimited descriptor count sets no cap, so m_maxClients is then
    // limits.maxClients alone.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    const rlim_t reserved = SimServer::reservedDescriptors;
    // With a soft limit of 1024 this allows 1024 - 32 = 992 clients; a limit of 32 or less still
    // allows 1, and the result is clamped to int.
    return int(std::min<rlim_t>(limit.rlim_cur > reserved ? limit.rlim_cur - reserved : 1, std::numeric_limits<int>::max()));
}

// "rows=2 columns=6", with lists and objects as compact JSON.
QString describe(const QJsonObject& message)
{
    // The operation name comes first, without a key; every other field follows as key=value.
    QStringList parts{message.value(QStringLiteral("op")).toString()};
    for (auto it = message.begin(); it != message.end(); ++it) {
        if (it.key() == QLatin1String("op"))
            continue;
        const QJsonValue value = it.value();
        QString text;
        if (value.isArray())
            text = QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        else if (value.isObject())
            text = QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        else
            text = value.toVariant().toString();
        parts << it.key() + QLatin1Char('=') + text;
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// An empty stateFile leaves m_stateWriter null: saveIfChanged then only clears m_unsaved, and
// saveState returns an empty string, which reads as success.
SimServer::SimServer(const WallState& wall, const QString& stateFile, const Limits& limits, bool pushLayouts,
                     QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_acceptRetry(new QTimer(this))
    , m_limits(limits)
    , m_maxClients(std::min(limits.maxClients, clientsTheDescriptorsAllow()))
    , m_wall(wall)
    , m_stateWriter(stateFile.isEmpty() ? nullptr : std::make_unique<StateWriter>(stateFile))
    , m_pushLayouts(pushLayouts)
{
    m_acceptRetry->setSingleShot(true);
    m_acceptRetry->setInterval(acceptRetryMs);
    // Paired with retryAcceptingLater: the single-shot timer resumes accepting once per failure.
    connect(m_acceptRetry, &QTimer::timeout, m_server, &QTcpServer::resumeAccepting);
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::accept);
    connect(m_server, &QTcpServer::acceptError, this, &SimServer::retryAcceptingLater);
}

SimServer::~SimServer()
{
    // Posts the wall if it changed since the last save; m_stateWriter is destroyed after this
    // body, and its destructor writes that pending wall before its thread stops.
    saveIfChanged(); // the writer's destructor then writes it before it stops
}

bool SimServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    log(QStringLiteral("listening on %1:%2 with %3 screens, for at most %4 clients at once")
            .arg(m_server->serverAddress().toString()).arg(m_server->serverPort()).arg(m_wall.screenCount())
            .arg(m_maxClients));
    return true;
}

QString SimServer::errorString() const
{
    return m_server->errorString();
}

void SimServer::accept()
{
    // Drains every pending connection in one call; refused connections also use up an id, so
    // client numbers in the log can skip.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const int id = m_nextClientId++;
        if (m_clients.size() >= m_maxClients) {
            // The newest goes: the clients already served keep their place.
            log(QStringLiteral("client#%1 refused: %2 clients connected, the most it serves")
                    .arg(id).arg(m_clients.size()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* client = new SimClient(socket, id, m_limits.idleTimeoutMs, this);
        m_clients.insert(client);
        log(QStringLiteral("client#%1 connected from %2").arg(client->id()).arg(client->peer()));
        // The lambdas capture the raw client pointer; drop closes the client before releasing it,
        // and close stops its signals, so none of them runs for a dropped client.
        connect(client, &SimClient::messageArrived, this, [this, client](const QJsonObject& message) {
            handle(client, message);
        });
        // One save per client turn, so a turn of up to messagesPerTurn changes costs one write.
        connect(client, &SimClient::turnEnded, this, &SimServer::saveIfChanged);
        connect(client, &SimClient::pushDue, this, [this, client] {
            // The layout is taken when the push falls due, not when the wall changed, so a
            // coalesced push carries the newest wall.
            client->sendLayout(m_wall.layoutMessage(), true);
        });
        connect(client, &SimClient::failed, this, [this, client](const QString& reason) {
            drop(client, reason);
        });
        connect(client, &SimClient::finished, this, [this, client] {
            // Saved before release, so whatever the client changed is posted even without a
            // further turnEnded.
            log(QStringLiteral("client#%1 disconnected").arg(client->id()));
            saveIfChanged();
            release(client);
        });
        client->send(helloMessage(QStringLiteral("matrixsim")));
    }
}

// QTcpServer stops accepting after a failure it does not take for a passing one: try
// again later rather than never.
void SimServer::retryAcceptingLater()
{
    // Accepting stays paused until m_acceptRetry fires resumeAccepting.
    m_server->pauseAccepting();
    log(QStringLiteral("cannot accept: %1; trying again in %2 ms").arg(m_server->errorString()).arg(acceptRetryMs));
    m_acceptRetry->start();
}

void SimServer::release(SimClient* client)
{
    // deleteLater rather than delete: release runs from inside the client's own signal, and the
    // emitter must outlive that call.
    client->deleteLater();
    m_clients.remove(client);
    // Only the arranger's departure is logged; the wall's arrange-mode flag is left as it is.
    if (client != m_arranger)
        return;
    m_arranger = nullptr;
    log(QStringLiteral("client#%1 left the wall in arrange mode").arg(client->id()));
}

void SimServer::handle(SimClient* client, const QJsonObject& message)
{
    if (!client->isGreeted()) {
        greet(client, message);
        return;
    }

    const QString op = message.value(QStringLiteral("op")).toString();
    // Pings get no log line, since a quiet SDK sends one every second.
    if (op == QLatin1String("ping")) {
        client->send(QJsonObject{{QStringLiteral("op"), QStringLiteral("pong")}});
        return;
    }
    if (op == QLatin1String("requestLayout")) {
        log(QStringLiteral("client#%1 requestLayout").arg(client->id()));
        client->sendLayout(m_wall.layoutMessage(), false);
        return;
    }
    if (op == QLatin1String("dumpState")) {
        log(QStringLiteral("client#%1 dumpState").arg(client->id()));
        client->send(QJsonObject{{QStringLiteral("op"), QStringLiteral("state")},
                                 {QStringLiteral("state"), m_wall.toJson()}});
        return;
    }
    bool changed = false;
    // apply restores the wall when it returns an error, so a refused operation changes nothing and
    // is logged only as refused.
    if (const QString error = m_wall.apply(message, &changed); !error.isEmpty()) {
        refuse(client, op, error);
        return;
    }
    log(QStringLiteral("client#%1 %2").arg(client->id()).arg(describe(message)));
    // Ored so an unsaved change from an earlier operation of the same turn survives until
    // saveIfChanged runs.
    m_unsaved = m_unsaved || changed;
    // Any successful setArrangeMode reassigns the arranger, even when the flag did not change: if
    // client 1 turned it on and client 2 sends on again, client 2 becomes the arranger.
    if (op == QLatin1String("setArrangeMode"))
        m_arranger = m_wall.arrangeMode() ? client : nullptr;
    // Only an actual change pushes, and every client's schedulePush is called, the sender's
    // included.
    if (changed)
        schedulePushes();
}

void SimServer::schedulePushes()
{
    for (SimClient* client : qAsConst(m_clients))
        client->schedulePush();
}

void SimServer::greet(SimClient* client, const QJsonObject& message)
{
    // A bad greeting drops the client instead of being refused like a bad operation.
    if (const QString error = checkHello(message); !error.isEmpty()) {
        drop(client, error);
        return;
    }
    client->setGreeted();
    // Pushes need both the server's option and the client's request in its greeting.
    const bool pushes = m_pushLayouts && message.value(QLatin1String(kHelloLayoutPushKey)).toBool();
    client->setTakesPushedLayouts(pushes);
    log(QStringLiteral("client#%1 hello role=%2%3").arg(client->id())
            .arg(message.value(QStringLiteral("role")).toString(), pushes ? QStringLiteral(" layout reports pushed") : QString()));
}

void SimServer::refuse(SimClient* client, const QString& op, const QString& reason)
{
    log(QStringLiteral("client#%1 refused: %2: %3").arg(client->id()).arg(op, reason));
    client->send(QJsonObject{{QStringLiteral("op"), QStringLiteral("refused")},
                             {QStringLiteral("request"), op},
                             {QStringLiteral("reason"), reason}});
}

void SimServer::drop(SimClient* client, const QString& reason)
{
    log(QStringLiteral("client#%1 dropped: %2").arg(client->id()).arg(reason));
    // Closed before release, so the client emits nothing more once it is forgotten.
    client->close();
    release(client);
    saveIfChanged(); // what it changed before still counts
}

QString SimServer::saveState()
{
    return m_stateWriter ? m_stateWriter->writeNow(m_wall) : QString();
}

void SimServer::saveIfChanged()
{
    // m_unsaved is cleared even without a writer, so the flag never stays set.
    if (m_unsaved && m_stateWriter)
        m_stateWriter->post(m_wall);
    m_unsaved = false;
}

void SimServer::log(const QString& line)
{
    // Flushed per line, so the log reaches a pipe or file as each operation happens.
    std::fprintf(stdout, "matrixsim: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace relaydesk
