/*
 * Writes the wall either at once through writeNow or from one background thread. post replaces the
 * pending wall under the mutex and wakes the thread, which takes it, unlocks, writes and waits
 * again. The destructor sets m_stopping and joins, but the thread returns only once nothing is
 * pending, so a wall posted before destruction is still written.
 */
#include "statewriter.h"

#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace relaydesk {

// m_thread is the last member, so the mutex, condition variable and pending slot exist before run
// starts.
StateWriter::StateWriter(const QString& fileName)
    : m_fileName(fileName)
    , m_thread(&StateWriter::run, this)
{
}

StateWriter::~StateWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

QString StateWriter::writeNow(const WallState& wall) const
{
    // Not synced to disk: a simulator's wall need not survive a power cut.
    const QString temporary = m_fileName + QStringLiteral(".new");
    QFile file(temporary);
    QString error;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(wall.toJson()).toJson(QJsonDocument::Indented)) < 0
        || !file.flush())
        error = file.errorString();
    file.close();
    // Renamed only after a full write; any failure removes the temporary file and leaves the old
    // state file whole.
    if (error.isEmpty()
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_fileName).constData()) != 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    if (error.isEmpty())
        return QString();
    QFile::remove(temporary);
    return QStringLiteral("cannot write state file %1: %2").arg(m_fileName, error);
}

void StateWriter::post(const WallState& wall)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An earlier wall not yet written is replaced, so a burst costs one write.
        m_pending = wall; // shares the wall's data; the server's next change detaches its own
    }
    m_wake.notify_one();
}

void StateWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        // Stopping with a wall still pending writes it first and only returns on the next pass.
        if (!m_pending)
            return; // stopping, nothing left to write
        const WallState wall = std::move(*m_pending);
        m_pending.reset();
        // Unlocked during the write, so post never waits for the disk.
        lock.unlock();
        if (const QString error = writeNow(wall); !error.isEmpty()) {
            const QByteArray line = "matrixsim: " + error.toLocal8Bit() + '\n';
            std::fputs(line.constData(), stdout);
            std::fflush(stdout);
            std::fputs(line.constData(), stderr); // whoever runs the simulator must see it
        }
        lock.lock();
    }
}

} // namespace relaydesk
