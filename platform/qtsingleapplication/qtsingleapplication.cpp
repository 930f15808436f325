#include "qtsingleapplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Messages travel as a QDataStream'ed QString; the receiver answers with one byte.
constexpr char kAck = 'A';
constexpr int kMaxMessageBytes = 64 * 1024;

QString currentUserKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QStringLiteral("default") : user;
#endif
}

// One name per (application id, user): different users never see each other's instance.
QString socketNameFor(const QString& id)
{
    const QByteArray key = (id + QLatin1Char('/') + currentUserKey()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("qtsingleapp-") + QString::fromLatin1(hash);
}

} // namespace

QtSingleApplication::QtSingleApplication(const QString& id, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_id(id)
    , m_serverName(socketNameFor(id))
{
    m_lock = new QLockFile(QDir::temp().filePath(m_serverName + QStringLiteral(".lock")));
}

QtSingleApplication::~QtSingleApplication()
{
    delete m_server;
    delete m_lock; // unlocks
}

bool QtSingleApplication::isRunning()
{
    // A lock whose owner died is recognised by QLockFile (dead pid) and removed by tryLock.
    if (!m_primary && m_lock->tryLock(0))
        becomePrimary();
    return !m_primary;
}

void QtSingleApplication::becomePrimary()
{
    m_primary = true;
    // We hold the lock, so any socket file of that name is a leftover of a killed instance.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, &QtSingleApplication::slotNewConnection);
}

void QtSingleApplication::slotNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.startTransaction();
            QString message;
            in >> message;
            if (!in.commitTransaction())
                return; // wait for the rest
            socket->write(&kAck, 1);
            socket->flush();
            emit messageReceived(message);
        });
    }
}

bool QtSingleApplication::sendMessage(const QString& message, int timeout)
{
    if (m_primary)
        return false;

    QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The running instance may hold the lock but not listen yet: retry until the deadline.
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(qMax<qint64>(0, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }

    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << message;
    socket.write(payload);
    if (!socket.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime()))))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kAck;
}
