#pragma once

// A scripted matrix server on loopback that answers the first "requestLayout" with a flood
// of valid layout reports, sent as fast as the socket takes them, from a thread of its own
// (so it keeps sending while the GUI thread under test is busy or blocked).
//
// It serves one client. The reports are those of a 64-screen wall of 8 x 8 whose order is
// turned by one place per report: report n has screen index (p + n) % 64 at position p.

#include "relaydeskwire.h"

#include <QJsonArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

class FloodServer
{
public:
    static constexpr int screens = 64;
    static constexpr int side = 8;

    // reports: how many to send after the request; -1 floods until the server is stopped.
    // address: a loopback address of its own (the server store keeps addresses unique).
    FloodServer(int reports, const char* address)
        : m_reports(reports)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, address, &local.sin_addr) != 1)
            return;
        m_address = QString::fromLatin1(address);
        socklen_t length = sizeof local;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return;
        m_port = ntohs(local.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    int sent() const { return m_sent; }
    // True once the client pinged after the last report: a client pings only after a quiet
    // second, so by then it has read and handed on every report.
    bool pingedAfterFlood() const { return m_pingedAfterFlood; }

    // The screen numbers (1-based) in grid order of report n.
    static QList<int> screenNumbers(int n)
    {
        QList<int> numbers;
        for (int position = 0; position < screens; ++position)
            numbers << (position + n) % screens + 1;
        return numbers;
    }

private:
    static QByteArray report(int n)
    {
        QJsonArray entries;
        for (int number : screenNumbers(n))
            entries.append(QJsonObject{{"screen", number - 1}, {"split", 4}, {"channels", 0}});
        return relaydesk::encodeMessage(QJsonObject{
            {"op", "layout"}, {"screenTotal", screens}, {"rows", side}, {"columns", side},
            {"arrangeMode", false}, {"enabled", true}, {"batchMode", false}, {"identify", false},
            {"screens", entries}});
    }

    // Waits for the fd to become ready for `events`; false when stopped.
    bool wait(int fd, short events) const
    {
        while (!m_stop) {
            pollfd pfd{fd, events, 0};
            if (::poll(&pfd, 1, 50) > 0)
                return true;
        }
        return false;
    }

    bool sendAll(int fd, const QByteArray& bytes) const
    {
        for (int done = 0; done < bytes.size();) {
            if (!wait(fd, POLLOUT))
                return false;
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += int(n);
        }
        return true;
    }

    // Reads what is there into the reader; false when the peer is gone or we are stopped.
    bool receive(int fd, relaydesk::MessageReader& reader, int timeoutMs) const
    {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return !m_stop;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return false;
        reader.append(buffer, int(n));
        return !m_stop;
    }

    void flood(int fd)
    {
        for (int n = 0; (m_reports < 0 || n < m_reports) && !m_stop; ++n) {
            if (!sendAll(fd, report(n)))
                return;
            m_sent = n + 1;
        }
    }

    void serve()
    {
        if (!wait(m_listener, POLLIN))
            return;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        relaydesk::MessageReader reader;
        bool open = sendAll(fd, relaydesk::encodeMessage(relaydesk::helloMessage("flood")));
        bool flooded = false;
        while (open && receive(fd, reader, 50)) {
            QJsonObject message;
            while (reader.next(&message) == relaydesk::MessageReader::Result::Message) {
                const QString op = message.value("op").toString();
                if (op == "requestLayout" && !flooded) {
                    flood(fd);
                    flooded = true;
                } else if (op == "ping") {
                    m_pingedAfterFlood = flooded;
                    open = sendAll(fd, relaydesk::encodeMessage(QJsonObject{{"op", "pong"}}));
                }
            }
        }
        ::close(fd);
    }

    const int m_reports;
    int m_listener = -1;
    QString m_address;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_pingedAfterFlood{false};
    std::thread m_thread;
};
