#pragma once

// What Linux tells about a running process under /proc, for tests that must act while the
// program is at a given point of its start-up.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <functional>

// True when the process has its own handler for the signal (SigCgt in /proc/PID/status).
inline bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

// True when the process has a file of that name open.
inline bool hasFileOpen(qint64 pid, const QString& fileName)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (QFileInfo(fd.symLinkTarget()).fileName() == fileName)
            return true;
    }
    return false;
}

// Polls without running an event loop (the caller's own instance must not answer
// meanwhile); true once the condition holds.
inline bool pollFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}
