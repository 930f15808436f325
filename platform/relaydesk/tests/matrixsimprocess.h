#pragma once

// Runs a real matrixsim for a test, on a free loopback port, with its state in a file and
// its log in a file beside it (a log pipe that nobody reads would stall a busy simulator).

#include "limitedprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <csignal>

namespace relaydesk_testing {

// A port nobody listens on right now.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class MatrixSimProcess
{
public:
    explicit MatrixSimProcess(const QString& stateFile)
        : m_stateFile(stateFile)
        , m_logFile(stateFile + QStringLiteral(".log"))
    {
        m_process.setStandardOutputFile(m_logFile, QIODevice::Append);
    }
    ~MatrixSimProcess() { stop(); }

    // For the next start: at most this many open descriptors.
    void setDescriptorLimit(rlim_t descriptors) { m_process.setLimit(RLIMIT_NOFILE, descriptors); }

    // Starts and waits until it listens; extra arguments go on its command line.
    bool start(quint16 port, const QStringList& arguments = {})
    {
        m_port = port;
        m_logOffset = QFileInfo(m_logFile).size(); // a restart appends to the same log
        m_process.start(QStringLiteral(MATRIXSIM_BINARY),
                        QStringList{QStringLiteral("--port"), QString::number(port),
                                    QStringLiteral("--state"), m_stateFile} + arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(QLatin1String("listening on")) && timer.elapsed() < 5000) {
            if (m_process.state() != QProcess::Running)
                return false;
            m_process.waitForFinished(50);
        }
        return output().contains(QLatin1String("listening on"));
    }

    void kill()
    {
        thaw();
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        thaw();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
    }
    // Sends the signal and waits for the end: the exit code, or -1 when the signal killed it
    // (or it did not end).
    int exitCodeAfter(int number)
    {
        signal(number);
        if (!m_process.waitForFinished(5000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    // Stops the process where it stands (SIGSTOP), as a hung server; thaw() lets it go on.
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString standardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // Everything it printed since the last start.
    QString output()
    {
        QFile log(m_logFile);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(m_logOffset))
            return QString();
        return QString::fromUtf8(log.readAll());
    }
    bool waitForOutput(const QString& text, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text) && timer.elapsed() < timeoutMs)
            QThread::msleep(20);
        return output().contains(text);
    }

    // The wall as the simulator last wrote it.
    QJsonObject state() const
    {
        QFile file(m_stateFile);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private:
    void signal(int number)
    {
        if (m_process.state() == QProcess::Running)
            ::kill(pid_t(m_process.processId()), number);
    }

    QString m_stateFile;
    QString m_logFile;
    LimitedProcess m_process;
    qint64 m_logOffset = 0;
    quint16 m_port = 0;
};

} // namespace relaydesk_testing
