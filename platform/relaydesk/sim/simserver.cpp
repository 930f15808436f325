#include "simserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace relaydesk {

namespace {

// "rows=2 columns=6", with lists and objects as compact JSON.
QString describe(const QJsonObject& message)
{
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

SimServer::SimServer(const WallState& wall, const QString& stateFile, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_wall(wall)
    , m_stateFile(stateFile)
{
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::accept);
}

bool SimServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    log(QStringLiteral("listening on %1:%2 with %3 screens")
            .arg(m_server->serverAddress().toString()).arg(m_server->serverPort()).arg(m_wall.screenCount()));
    if (!m_stateFile.isEmpty())
        saveState();
    return true;
}

QString SimServer::errorString() const
{
    return m_server->errorString();
}

void SimServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        Client& client = m_clients[socket];
        client.id = m_nextClientId++;
        log(QStringLiteral("client#%1 connected from %2:%3")
                .arg(client.id).arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            log(QStringLiteral("client#%1 disconnected").arg(m_clients.take(socket).id));
            socket->deleteLater();
        });
        QTimer::singleShot(greetingTimeoutMs, socket, [this, socket] {
            if (m_clients.contains(socket) && !m_clients[socket].greeted)
                drop(socket, QStringLiteral("no greeting within %1 ms").arg(greetingTimeoutMs));
        });
        send(socket, helloMessage(QStringLiteral("matrixsim")));
    }
}

void SimServer::readFrom(QTcpSocket* socket)
{
    QJsonObject message;
    while (m_clients.contains(socket)) {
        Client& client = m_clients[socket];
        const QByteArray bytes = socket->readAll();
        client.reader.append(bytes.constData(), bytes.size());
        switch (client.reader.next(&message)) {
        case MessageReader::Result::NeedMore:
            return;
        case MessageReader::Result::Error:
            drop(socket, client.reader.error());
            return;
        case MessageReader::Result::Message:
            handle(socket, client, message);
            break;
        }
    }
}

void SimServer::handle(QTcpSocket* socket, Client& client, const QJsonObject& message)
{
    if (!client.greeted) {
        if (const QString error = checkHello(message); !error.isEmpty()) {
            drop(socket, error);
            return;
        }
        client.greeted = true;
        log(QStringLiteral("client#%1 hello role=%2").arg(client.id).arg(message.value(QStringLiteral("role")).toString()));
        return;
    }

    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("requestLayout")) {
        log(QStringLiteral("client#%1 requestLayout").arg(client.id));
        send(socket, m_wall.layoutMessage());
        return;
    }
    if (op == QLatin1String("dumpState")) {
        log(QStringLiteral("client#%1 dumpState").arg(client.id));
        send(socket, QJsonObject{{QStringLiteral("op"), QStringLiteral("state")},
                                 {QStringLiteral("state"), m_wall.toJson()}});
        return;
    }
    bool changed = false;
    if (const QString error = m_wall.apply(message, &changed); !error.isEmpty()) {
        drop(socket, QStringLiteral("%1: %2").arg(op, error));
        return;
    }
    log(QStringLiteral("client#%1 %2").arg(client.id).arg(describe(message)));
    if (changed && !m_stateFile.isEmpty())
        saveState();
}

void SimServer::drop(QTcpSocket* socket, const QString& reason)
{
    log(QStringLiteral("client#%1 dropped: %2").arg(m_clients.take(socket).id).arg(reason));
    socket->disconnect(this); // no second line from its "disconnected"

    socket->abort();
    socket->deleteLater();
}

void SimServer::send(QTcpSocket* socket, const QJsonObject& message)
{
    socket->write(encodeMessage(message));
}

void SimServer::saveState()
{
    QSaveFile file(m_stateFile);
    if (file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(m_wall.toJson()).toJson(QJsonDocument::Indented)) >= 0
        && file.commit())
        return;
    log(QStringLiteral("cannot write state file %1: %2").arg(m_stateFile, file.errorString()));
}

void SimServer::log(const QString& line)
{
    std::fprintf(stdout, "matrixsim: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace relaydesk
