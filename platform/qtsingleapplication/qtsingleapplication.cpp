#include "qtsingleapplication.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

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
    if (m_primary || !m_error.isEmpty())
        return !m_primary;
    if (m_lock->tryLock(0))
        becomePrimary();
    else if (m_lock->error() != QLockFile::LockFailedError)
        m_error = QStringLiteral("cannot create the lock file %1 in the temporary folder")
                      .arg(QDir::toNativeSeparators(QDir::temp().filePath(m_serverName + QStringLiteral(".lock"))));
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

    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << message;

    // Waits in an event loop rather than blocking, so that a quit meanwhile (SIGTERM on a
    // starting program) ends the wait too.
    QLocalSocket socket;
    QEventLoop loop;
    bool connected = false;
    bool taken = false;
    auto tryConnect = [&] { socket.connectToServer(m_serverName); };
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        socket.write(payload);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        char answer = 0;
        taken = socket.read(&answer, 1) == 1 && answer == kAck;
        loop.quit();
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, [&] {
        if (connected)
            loop.quit(); // the running instance hung up without taking the message
        else // it may hold the lock but not listen yet: retry until the time is up
            QTimer::singleShot(50, &loop, tryConnect);
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    tryConnect();
    loop.exec();
    return taken;
}
