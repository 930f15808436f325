/*
 * Implements the SDK's interface object over TCP, using framed JSON messages (encodeMessage and
 * MessageReader). Caller threads never touch the socket. Operations become Commands, queued under
 * m_mutex and signalled through a self-pipe. One network thread in run() owns a Link, which
 * connects, sends a hello, waits for the server's hello, then exchanges operations, layout
 * reports, refusals and pings. Each connect or disconnect increments m_generation, and commands
 * and reports carry the generation they belong to, so anything from an earlier connection is
 * dropped. Callbacks run on the network thread with m_mutex released.
 */
#include "networkwall.h"

#include "relaydeskwire.h"

#include <QJsonArray>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace relaydesk {

namespace {

using Clock = std::chrono::steady_clock;

// Checked after each write round in run: more than 4 MiB still queued fails the connection.
constexpr int kMaxPendingOutput = 4 * 1024 * 1024; // a server that stops reading is lost
// Read per wake-up, so that a server that never stops sending cannot grow our buffer
// without bound or keep us from the other work.
constexpr int kMaxReadPerRound = kMaxMessageBytes + 16384;

QString fieldText(const char* field, size_t size)
{
    // The field need not hold a zero byte: never read past it.
    return QString::fromLocal8Bit(field, int(strnlen(field, size)));
}

// FD_CLOEXEC keeps the socket and pipe out of processes the host starts with exec. False when any
// step fails.
bool setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
           && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// Rounds up by 1 ms so poll does not wake just before the deadline and spin: 2.4 ms left truncates
// to 2 and returns 3. A deadline already passed returns 0, so poll does not block.
int msUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : int(left.count()) + 1;
}

// For example, op("setWallSize", rows 2, columns 6) gives
// {"op":"setWallSize","rows":2,"columns":6}.
QJsonObject op(const char* name, std::initializer_list<QPair<QString, QJsonValue>> members = {})
{
    QJsonObject message{{QStringLiteral("op"), QLatin1String(name)}};
    for (const auto& member : members)
        message.insert(member.first, member.second);
    return message;
}

} // namespace

// The network thread's side of one connection.
class NetworkWall::Link
{
public:
    // Idle has no socket. Connecting waits for the TCP connect. Greeting has sent the hello and
    // waits for the server's. Connected follows a valid server hello.
    enum State { Idle, Connecting, Greeting, Connected };

    ~Link() { close(); }

    State state = Idle;
    int fd = -1;
    // Generation of the Connect command this link serves, matched against Send commands and
    // m_generation.
    uint64_t generation = 0;
    // Ends both the Connecting and the Greeting phase: one connect time-out covers the TCP connect
    // and the server's hello together.
    Clock::time_point deadline;
    // When the server last completed a message: bytes alone prove nothing, a server stuck
    // inside a frame may still trickle them.
    Clock::time_point lastHeard;
    bool pinged = false; // since then
    QByteArray output;
    MessageReader reader;

    // Starts a non-blocking connect; returns a failure status or 0.
    int open(const std::string& address, int port)
    {
        close();
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(uint16_t(port));
        // inet_pton accepts only dotted-quad text, so "localhost" or an empty address gives
        // BAD_ADDRESS.
        if (port < 1 || port > 65535 || inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1)
            return RELAYDESK_STATUS_BAD_ADDRESS;
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // On failure fd may still be open; handleCommands closes the link after any failure
        // status.
        if (fd < 0 || !setNonBlocking(fd))
            return RELAYDESK_STATUS_REFUSED;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs);
        QJsonObject hello = helloMessage(QStringLiteral("wallgrid"));
        hello.insert(QLatin1String(kHelloLayoutPushKey), true); // reports arrive as they come
        // The hello is queued before the connect and leaves through writeSome once the socket is
        // writable.
        output = encodeMessage(hello);
        // A connect that completes at once skips Connecting.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
            state = Greeting;
            return 0;
        }
        if (errno != EINPROGRESS)
            return RELAYDESK_STATUS_REFUSED;
        state = Connecting;
        return 0;
    }

    // Gives queued operations a short chance to leave, then closes.
    void flushAndClose()
    {
        // Only a Connected link holds queued operations: before that the output holds at most the
        // hello. The network thread blocks here for up to flushTimeoutMs.
        if (state == Connected) {
            const auto flushDeadline = Clock::now() + std::chrono::milliseconds(flushTimeoutMs);
            while (!output.isEmpty() && Clock::now() < flushDeadline) {
                pollfd pfd{fd, POLLOUT, 0};
                if (::poll(&pfd, 1, msUntil(flushDeadline)) <= 0 || !writeSome())
                    break;
            }
        }
        close();
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        state = Idle;
        output.clear();
        // A fresh reader drops any partial frame of the old connection.
        reader = MessageReader();
    }

    bool writeSome()
    {
        while (!output.isEmpty()) {
            // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising
            // SIGPIPE in the host process.
            const ssize_t written = ::send(fd, output.constData(), size_t(output.size()), MSG_NOSIGNAL);
            // EAGAIN means the kernel buffer is full: the rest waits for the next POLLOUT. Any
            // other error ends the link.
            if (written < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            output.remove(0, int(written));
        }
        return true;
    }

    // Reads what is there, up to a round's worth; false when the peer closed or failed.
    bool readSome()
    {
        char buffer[16384];
        // kMaxReadPerRound is 65536 + 16384 = 81920 bytes, so a round makes at most five full
        // 16384-byte reads.
        for (int read = 0; read < kMaxReadPerRound;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                reader.append(buffer, int(got));
                read += int(got);
                continue;
            }
            // Zero means the peer closed in order.
            if (got == 0)
                return false;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        return true;
    }

    // While connected: pings a server that has been quiet, and tells whether it has been
    // quiet for too long since.
    bool serverHasGoneSilent()
    {
        // A ping is queued once quiet reaches pingAfterMs. The link counts as lost at pingAfterMs
        // + answerTimeoutMs. Each complete message resets lastHeard and pinged in run.
        const auto quiet = Clock::now() - lastHeard;
        if (quiet >= std::chrono::milliseconds(pingAfterMs + answerTimeoutMs))
            return true;
        if (!pinged && quiet >= std::chrono::milliseconds(pingAfterMs)) {
            output.append(encodeMessage(op("ping")));
            pinged = true;
        }
        return false;
    }

    // How long the network thread may sleep before this link needs it again (-1: forever).
    int waitMs() const
    {
        if (state == Connecting || state == Greeting)
            return msUntil(deadline);
        if (state == Connected)
            return msUntil(lastHeard + std::chrono::milliseconds(pinged ? pingAfterMs + answerTimeoutMs : pingAfterMs));
        return -1;
    }

    short pollEvents() const
    {
        // A completed connect shows as writability. Later links always want input, and want
        // POLLOUT only while output is pending, so poll does not spin on a socket that is always
        // writable.
        if (state == Connecting)
            return POLLOUT;
        return short(POLLIN | (output.isEmpty() ? 0 : POLLOUT));
    }
};

NetworkWall::NetworkWall()
{
    int fds[2];
    // Without the pipe no thread starts; the destructor then finds nothing joinable.
    if (::pipe(fds) != 0)
        return;
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
    setNonBlocking(m_wakeRead);
    setNonBlocking(m_wakeWrite);
    // Started last, because run polls m_wakeRead right away.
    m_thread = std::thread(&NetworkWall::run, this);
}

NetworkWall::~NetworkWall()
{
    if (m_thread.joinable()) {
        // Stop lets pending output leave before run returns. join blocks until then, which is why
        // the object must not be released from a callback.
        post(Command(Command::Stop));
        m_thread.join();
    }
    if (m_wakeRead >= 0)
        ::close(m_wakeRead);
    if (m_wakeWrite >= 0)
        ::close(m_wakeWrite);
}

// One byte only wakes poll. handleCommands takes the whole queue at once, so many posts may share
// a single wake-up. The write end is non-blocking, so a full pipe never blocks the caller.
void NetworkWall::post(Command command)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(std::move(command));
    }
    const char byte = 1;
    // A full pipe already means "wake up"; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t ignored = ::write(m_wakeWrite, &byte, 1);
}

int NetworkWall::connectServer(const char* ipv4Address, int port)
{
    Command command(Command::Connect);
    // A null address becomes empty text, which open rejects as BAD_ADDRESS.
    command.address = ipv4Address ? ipv4Address : "";
    command.port = port;
    // Returns before anything happens on the network; the outcome comes through the
    // connection-state callback.
    postRestart(std::move(command));
    return RELAYDESK_OK;
}

int NetworkWall::disconnectServer()
{
    postRestart(Command(Command::Disconnect));
    return RELAYDESK_OK;
}

void NetworkWall::postRestart(Command command)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Incrementing the generation and clearing both flags under one lock means that, from the
        // moment this returns, send refuses with NOT_CONNECTED and lastLayout answers NO_LAYOUT.
        // Late reports stamped with the old generation are ignored.
        command.generation = ++m_generation;
        m_connected = false;
        m_hasLayout = false;
    }
    post(std::move(command));
}

int NetworkWall::setCallbacks(void* context, RelaydeskConnectStateCallback connectState,
                              RelaydeskRefusedCallback refused, RelaydeskLayoutCallback layout, void*, void*)
{
    // A report already past its locked copy on the network thread may still call the previous
    // callback once after this returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_context = context;
    m_connectStateCallback = connectState;
    m_refusedCallback = refused;
    m_layoutCallback = layout;
    return RELAYDESK_OK;
}

bool NetworkWall::isConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

int NetworkWall::send(const QJsonObject& message)
{
    Command command(Command::Send);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_connected)
            return RELAYDESK_NOT_CONNECTED;
        // Stamped at call time: if a reconnect happens before the network thread takes the
        // command, the link's generation differs and the bytes are dropped.
        command.generation = m_generation;
    }
    command.bytes = encodeMessage(message);
    post(std::move(command));
    return RELAYDESK_OK;
}

int NetworkWall::requestLayout()
{
    return send(op("requestLayout"));
}

int NetworkWall::setWallSize(int rows, int columns)
{
    return send(op("setWallSize", {{QStringLiteral("rows"), rows}, {QStringLiteral("columns"), columns}}));
}

int NetworkWall::setScreenOrder(const int* screenIndexes, int count)
{
    // Only the count is checked; the index values go to the server as given.
    if (count < 0 || count > RELAYDESK_MAX_SCREENS || (count > 0 && !screenIndexes))
        return RELAYDESK_BAD_ARGUMENT;
    QJsonArray order;
    for (int i = 0; i < count; ++i)
        order.append(screenIndexes[i]);
    return send(op("setScreenOrder", {{QStringLiteral("order"), order}}));
}

int NetworkWall::lastLayout(RelaydeskLayoutReport* report) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!report)
        return RELAYDESK_BAD_ARGUMENT;
    if (!m_hasLayout)
        return RELAYDESK_NO_LAYOUT;
    *report = m_lastLayout;
    return RELAYDESK_OK;
}

int NetworkWall::setArrangeMode(bool on)
{
    return send(op("setArrangeMode", {{QStringLiteral("on"), on}}));
}

int NetworkWall::setWallEnabled(int wallIndex, bool enabled)
{
    return send(op("setWallEnabled", {{QStringLiteral("wall"), wallIndex}, {QStringLiteral("enabled"), enabled}}));
}

int NetworkWall::identifyScreens(bool on)
{
    return send(op("identifyScreens", {{QStringLiteral("on"), on}}));
}

int NetworkWall::lastStatus() const
{
    return m_lastStatus.load();
}

int NetworkWall::setBatchUpdate(bool on)
{
    return send(op("setBatchUpdate", {{QStringLiteral("on"), on}}));
}

int NetworkWall::splitScreen(int screenIndex, int splitCount)
{
    return send(op("splitScreen", {{QStringLiteral("screen"), screenIndex}, {QStringLiteral("split"), splitCount}}));
}

int NetworkWall::setScreenChannels(int screenIndex, const RelaydeskChannelEntry* entries, int count)
{
    // A count of 109 is refused. A count of 0 with null entries is accepted and sends an empty
    // list.
    if (count < 0 || count > RELAYDESK_MAX_CHANNELS || (count > 0 && !entries))
        return RELAYDESK_BAD_ARGUMENT;
    QJsonArray channels;
    for (int i = 0; i < count; ++i) {
        const RelaydeskChannelEntry& entry = entries[i];
        // Reserved fields and flags are not sent.
        channels.append(QJsonObject{
            {QStringLiteral("name"), fieldText(entry.channelName, sizeof entry.channelName)},
            {QStringLiteral("deviceId"), fieldText(entry.deviceId, sizeof entry.deviceId)},
            {QStringLiteral("channel"), entry.channelNumber},
            {QStringLiteral("position"), entry.position},
            {QStringLiteral("stream"), entry.streamType},
            {QStringLiteral("invoker"), fieldText(entry.invokerName, sizeof entry.invokerName)}});
    }
    return send(op("setScreenChannels", {{QStringLiteral("screen"), screenIndex},
                                         {QStringLiteral("channels"), channels}}));
}

int NetworkWall::clearScreenChannels(int screenIndex, int flags)
{
    return send(op("clearScreenChannels", {{QStringLiteral("screen"), screenIndex},
                                           {QStringLiteral("flags"), flags}}));
}

void NetworkWall::reportStatus(uint64_t generation, int status)
{
    RelaydeskConnectStateCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return;
        // m_connected becomes true only with a CONNECTED status for the current generation; any
        // failure status clears it.
        m_connected = status == RELAYDESK_STATUS_CONNECTED;
        callback = m_connectStateCallback;
        context = m_context;
    }
    m_lastStatus = status;
    // Unlocked: the callback may call requestLayout (or anything else) on this object.
    if (callback)
        callback(context, status);
}

void NetworkWall::reportLayout(uint64_t generation, const RelaydeskLayoutReport& report)
{
    RelaydeskLayoutCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return;
        m_lastLayout = report;
        m_hasLayout = true;
        callback = m_layoutCallback;
        context = m_context;
    }
    if (callback)
        callback(context, &report);
}

void NetworkWall::reportRefusal(uint64_t generation, const QJsonObject& message)
{
    RelaydeskRefusedCallback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return;
        callback = m_refusedCallback;
        context = m_context;
    }
    if (!callback)
        return;
    // A missing field gives an empty string. The UTF-8 buffers live until the callback returns,
    // which is the lifetime the header promises.
    const QByteArray request = message.value(QStringLiteral("request")).toString().toUtf8();
    const QByteArray reason = message.value(QStringLiteral("reason")).toString().toUtf8();
    callback(context, request.constData(), reason.constData());
}

bool NetworkWall::handleCommands(Link& link)
{
    std::deque<Command> commands;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the whole queue lets caller threads keep posting during processing. It also lets
        // the report functions, which lock m_mutex, run from here.
        commands.swap(m_commands);
    }
    for (Command& command : commands) {
        switch (command.kind) {
        // Commands after Stop in the same batch are dropped.
        case Command::Stop:
            link.flushAndClose();
            return false;
        case Command::Disconnect:
            link.flushAndClose();
            break;
        case Command::Connect:
            // The previous connection's queued operations get a short chance to leave before the
            // new one opens.
            link.flushAndClose();
            link.generation = command.generation;
            if (const int failure = link.open(command.address, command.port)) {
                link.close();
                // Reported with the command's generation: if a newer connect or disconnect is
                // already queued, this status is dropped.
                reportStatus(command.generation, failure);
            }
            break;
        case Command::Send:
            if (link.state == Link::Connected && link.generation == command.generation)
                link.output.append(command.bytes);
            break;
        }
    }
    return true;
}

void NetworkWall::run()
{
    Link link;
    for (;;) {
        // With no socket only the pipe is polled, and an Idle link's wait of -1 sleeps until a
        // command arrives.
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0}, {link.fd, link.pollEvents(), 0}};
        if (::poll(fds, link.fd >= 0 ? 2 : 1, link.waitMs()) < 0 && errno != EINTR)
            continue;

        if (fds[0].revents) {
            char drain[64];
            // The pipe is non-blocking, so draining stops at EAGAIN.
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
            // A new connection may reuse the old socket's descriptor number: the generation
            // tells them apart.
            const int polledFd = link.fd;
            const uint64_t polledGeneration = link.generation;
            if (!handleCommands(link))
                return;
            if (link.fd != polledFd || link.generation != polledGeneration)
                continue; // the polled events belong to a connection that is gone
        }
        if (link.fd < 0)
            continue;

        // Captured so that fail still reports against this connection after link.close has reset
        // the link.
        const uint64_t generation = link.generation;
        auto fail = [&](int status) {
            link.close();
            reportStatus(generation, status);
        };

        if (link.state == Link::Connecting) {
            // Any event on a connecting socket, whether writability, error or hangup, is judged by
            // SO_ERROR.
            if (fds[1].revents) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(link.fd, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    fail(RELAYDESK_STATUS_REFUSED);
                    continue;
                }
                link.state = Link::Greeting;
            } else if (Clock::now() >= link.deadline) {
                fail(RELAYDESK_STATUS_NO_ANSWER);
                continue;
            }
        }
        if (link.state == Link::Connecting)
            continue;

        // Runs every round: it sends the hello, pings and queued operations. A failure before
        // Connected counts as REFUSED.
        if (!link.writeSome() || link.output.size() > kMaxPendingOutput) {
            fail(link.state == Link::Connected ? RELAYDESK_STATUS_LOST : RELAYDESK_STATUS_REFUSED);
            continue;
        }
        // Reads only when poll reported input, hangup or error. If readSome sees the close, the
        // bytes it already read are still parsed below before the link fails.
        const bool open = !(fds[1].revents & (POLLIN | POLLHUP | POLLERR)) || link.readSome();

        // Messages that arrived before a close still count.
        QJsonObject message;
        MessageReader::Result result = MessageReader::Result::NeedMore;
        while (link.fd >= 0 && (result = link.reader.next(&message)) == MessageReader::Result::Message) {
            link.lastHeard = Clock::now();
            link.pinged = false;
            if (link.state == Link::Greeting) {
                // The first complete message must be a valid hello. The state becomes Connected
                // before the callback runs, so a requestLayout made inside that callback is
                // accepted on the next round.
                if (!checkHello(message).isEmpty()) {
                    fail(RELAYDESK_STATUS_PROTOCOL);
                    break;
                }
                link.state = Link::Connected;
                reportStatus(generation, RELAYDESK_STATUS_CONNECTED);
            } else if (message.value(QStringLiteral("op")).toString() == QLatin1String("layout")) {
                RelaydeskLayoutReport report;
                // A malformed report ends the connection instead of reaching the caller in part.
                if (!layoutFromMessage(message, &report)) {
                    fail(RELAYDESK_STATUS_PROTOCOL);
                    break;
                }
                reportLayout(generation, report);
            } else if (message.value(QStringLiteral("op")).toString() == QLatin1String("refused")) {
                reportRefusal(generation, message);
            }
            // Other messages are for other clients (state dumps); newer servers may add more.
        }
        if (link.fd < 0)
            continue;
        // A protocol error takes precedence over a close, and a close over the time-outs.
        if (result == MessageReader::Result::Error)
            fail(RELAYDESK_STATUS_PROTOCOL);
        else if (!open)
            fail(link.state == Link::Connected ? RELAYDESK_STATUS_LOST : RELAYDESK_STATUS_NO_ANSWER);
        else if (link.state == Link::Greeting && Clock::now() >= link.deadline)
            fail(RELAYDESK_STATUS_NO_ANSWER);
        else if (link.state == Link::Connected && link.serverHasGoneSilent())
            fail(RELAYDESK_STATUS_LOST);
    }
}

// The report is zeroed first, so fields not filled here (wallIndex, reserved, screens past
// entryCount) are zero. The bounds go to MessageFields, and the first failure makes the whole
// result false.
bool layoutFromMessage(const QJsonObject& message, RelaydeskLayoutReport* report)
{
    *report = RelaydeskLayoutReport{};
    MessageFields fields(message);
    report->size = int32_t(sizeof(RelaydeskLayoutReport));
    report->version = kProtocolVersion;
    report->screenTotal = fields.integer("screenTotal", 0, RELAYDESK_MAX_SCREENS);
    report->rows = fields.integer("rows", 0, RELAYDESK_MAX_SCREENS);
    report->columns = fields.integer("columns", 0, RELAYDESK_MAX_SCREENS);
    report->enabled = fields.boolean("enabled");
    report->batchMode = fields.boolean("batchMode");
    report->identifyScreens = fields.boolean("identify");
    report->arrangeMode = fields.boolean("arrangeMode");
    // The limit equals the capacity of screens[], so the loop below stays inside the array.
    const QJsonArray screens = fields.array("screens", RELAYDESK_MAX_SCREENS);
    report->entryCount = screens.size();
    // Stops at the first screen that fails. The caller then discards the report, entryCount
    // included.
    for (int i = 0; i < screens.size() && fields.ok(); ++i) {
        MessageFields screen(screens.at(i).toObject());
        RelaydeskScreenEntry& entry = report->screens[i];
        entry.screenIndex = screen.integer("screen", 0, RELAYDESK_MAX_SCREENS - 1);
        // The position in the array is the grid position, row by row.
        entry.gridPosition = i;
        entry.splitCount = screen.integer("split", 1, 36);
        entry.channelCount = screen.integer("channels", 0, RELAYDESK_MAX_CHANNELS);
        if (!screen.ok())
            fields.fail(screen.error());
    }
    return fields.ok();
}

} // namespace relaydesk
