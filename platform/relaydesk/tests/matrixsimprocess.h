#pragma once

// Runs a real matrixsim for a test, on a free loopback port, with its state in a file.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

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
    explicit MatrixSimProcess(const QString& stateFile) : m_stateFile(stateFile)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
    }
    ~MatrixSimProcess() { stop(); }

    // Starts and waits until it listens; extra arguments go on its command line.
    bool start(quint16 port, const QStringList& arguments = {})
    {
        m_port = port;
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
            m_process.waitForReadyRead(100);
        }
        return output().contains(QLatin1String("listening on"));
    }

    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            kill();
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }

    // Everything it printed so far.
    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    bool waitForOutput(const QString& text, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output().contains(text) && timer.elapsed() < timeoutMs)
            m_process.waitForReadyRead(50);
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
    QString m_stateFile;
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};

} // namespace relaydesk_testing
