/*
 * Installs SIGINT and SIGTERM handlers that write one byte into a socket pair; a notifier on the
 * other end turns it into QCoreApplication::quit() on the object's thread, and the destructor
 * restores default handling before closing both ends.
 */
#include "quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace ZOCOMMON {

#ifdef Q_OS_UNIX
namespace {

// Shared by the handler and the object; -1 while no pair is open.
int g_pipe[2] = {-1, -1};

extern "C" void writeQuitByte(int)
{
    const char byte = 1;
    // write() may be called from a signal handler, where no Qt call may.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] { QCoreApplication::quit(); });

    struct sigaction action = {};
    action.sa_handler = writeQuitByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_notifier)
        return;
    // Defaults come back before the descriptors close, so a late signal no longer writes into a
    // closed socket.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
#else
QuitOnSignal::QuitOnSignal(QObject* parent)
    : QObject(parent)
{
}

QuitOnSignal::~QuitOnSignal() = default;
#endif

} // namespace ZOCOMMON
