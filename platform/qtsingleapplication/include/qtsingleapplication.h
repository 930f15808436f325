#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;
class QLockFile;

// Single-instance application with the interface of Qt Solutions' QtSingleApplication,
// built on QLockFile (who is first) and QLocalServer/QLocalSocket (talking to the first).
//
// The id is claimed on the first isRunning() that finds it free, not on construction, so a
// process that ends before it asks (a start with wrong arguments) never stands in the way
// of one that runs. The instance that holds the id listens on a per-user local socket;
// the others see isRunning() == true and may hand it a text with sendMessage(). A lock or
// socket left behind by a killed instance is detected as stale and taken over.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString& id, int& argc, char** argv);
    ~QtSingleApplication() override;

    QString id() const { return m_id; }

    // True when another live process of this user holds the same id; otherwise this process
    // claims it (if it has not already) and becomes the running instance. Also true when the
    // id can be neither claimed nor found held (the lock file cannot be made, say, in an
    // unwritable temporary folder): then errorString() says why, and no other instance is
    // known to run.
    bool isRunning();
    // Why the id could not be claimed; empty when it was, or when another instance holds it.
    QString errorString() const { return m_error; }

    // Sends text to the running instance; true once it has taken the message.
    // Waits at most timeout milliseconds in all.
    bool sendMessage(const QString& message, int timeout = 5000);

signals:
    void messageReceived(const QString& message);

private:
    void becomePrimary();
    void slotNewConnection();

    QString m_id;
    QString m_serverName;
    QLockFile* m_lock = nullptr;
    QLocalServer* m_server = nullptr;
    bool m_primary = false;
    QString m_error;
};
