// matrixsim: a matrix server on the Relaydesk wire, for Wallgrid's demo and tests.
//
//   matrixsim [--address A] [--port P] [--screens N] [--rows R --columns C] [--state FILE]
//             [--max-clients M] [--idle-timeout S]
//       serves a wall of N screens (12) standing as R x C (as square as N allows) on A:P
//       (127.0.0.1:9010). With --state the wall is read from FILE when it exists (it then
//       wins over --screens/--rows/--columns) and written back after every change.
//   matrixsim --no-push ...
//       the same, but layout reports go only to clients that ask (requestLayout); by
//       default every change is also pushed to the clients that want it.
//       Serves at most M clients at once (64) and drops one that, greeted, sends nothing
//       for S seconds (10).
//   matrixsim --window ...
//       the same, and shows the wall in a window, redrawn after every change.
//   matrixsim --dump [--address A] [--port P]
//       prints the state of the simulator running there as JSON and exits.
// SIGTERM or SIGINT stop it with exit code 0 once the state file holds the last change.
// Bad usage ends with exit code 2 and one line on standard error that names the argument;
// other failures (a state file it cannot read or write, a port it cannot listen on) with 1.

#include "quitonsignal.h"
#include "relaydeskwire.h"
#include "simserver.h"
#include "wallstate.h"
#include "wallview.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>

#include <cstdio>

using namespace relaydesk;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "matrixsim: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// Asks a running simulator for its state over the wire.
int dumpState(const QHostAddress& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(3000))
        return fail(QStringLiteral("cannot reach %1:%2: %3").arg(address.toString()).arg(port).arg(socket.errorString()));
    socket.write(encodeMessage(helloMessage(QStringLiteral("dump"))));
    socket.write(encodeMessage(QJsonObject{{QStringLiteral("op"), QStringLiteral("dumpState")}}));
    MessageReader reader(kMaxStateMessageBytes);
    QJsonObject message;
    while (socket.waitForReadyRead(3000)) {
        const QByteArray bytes = socket.readAll();
        reader.append(bytes.constData(), bytes.size());
        MessageReader::Result result;
        while ((result = reader.next(&message)) == MessageReader::Result::Message) {
            if (message.value(QStringLiteral("op")).toString() == QLatin1String("state")) {
                const QJsonDocument state(message.value(QStringLiteral("state")).toObject());
                std::fputs(state.toJson(QJsonDocument::Indented).constData(), stdout);
                return 0;
            }
        }
        if (result == MessageReader::Result::Error)
            return fail(reader.error());
    }
    return fail(QStringLiteral("no state from %1:%2").arg(address.toString()).arg(port));
}

// Bad usage: one line that names the argument, and exit code 2.
int usageError(const QString& message)
{
    std::fprintf(stderr, "matrixsim: %s (see --help)\n", message.toLocal8Bit().constData());
    return 2;
}

// The value of a whole-number option from min to max; an explanation in *error otherwise.
int number(const QCommandLineParser& parser, const QString& option, int fallback, int min, int max,
           QString* error)
{
    if (!parser.isSet(option))
        return fallback;
    bool isNumber = false;
    const int value = parser.value(option).toInt(&isNumber);
    if ((!isNumber || value < min || value > max) && error->isEmpty())
        *error = QStringLiteral("--%1: '%2' is not a number from %3 to %4")
                     .arg(option, parser.value(option)).arg(min).arg(max);
    return value;
}

} // namespace

int main(int argc, char* argv[])
{
    const auto app = WallWindow::makeApplication(argc, argv);
    // Stopped with SIGTERM/SIGINT, the event loop ends and the server's destructor writes a
    // change that is still on its way to the state file.
    ZOCOMMON::QuitOnSignal quitOnSignal;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Matrix-server simulator on the Relaydesk wire."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("address"), QStringLiteral("Address to listen on (127.0.0.1)."), QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("TCP port (9010)."), QStringLiteral("port"), QString::number(kDefaultPort)},
        {QStringLiteral("screens"), QStringLiteral("Screens of the wall (12)."), QStringLiteral("count"), QStringLiteral("12")},
        {QStringLiteral("rows"), QStringLiteral("Initial rows of the wall."), QStringLiteral("rows")},
        {QStringLiteral("columns"), QStringLiteral("Initial columns of the wall."), QStringLiteral("columns")},
        {QStringLiteral("state"), QStringLiteral("JSON file that keeps the wall across restarts."), QStringLiteral("file")},
        {QStringLiteral("max-clients"), QStringLiteral("Clients served at once (64); newer ones are turned away."), QStringLiteral("count")},
        {QStringLiteral("idle-timeout"), QStringLiteral("Seconds a greeted client may send nothing before it is dropped (10)."), QStringLiteral("seconds")},
        {QStringLiteral("dump"), QStringLiteral("Print the state of the simulator at address:port and exit.")},
        {QStringLiteral("no-push"), QStringLiteral("Answer requestLayout only; push no layout reports after changes.")},
    });
    parser.addOption({QStringLiteral("window"), QStringLiteral("Show the wall in a window.")});
    if (!parser.parse(app->arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    QString badValue;
    const QHostAddress address(parser.value(QStringLiteral("address")));
    if (address.isNull())
        badValue = QStringLiteral("--address: '%1' is not an IP address").arg(parser.value(QStringLiteral("address")));
    const int port = number(parser, QStringLiteral("port"), kDefaultPort, 1, 65535, &badValue);
    const int screens = number(parser, QStringLiteral("screens"), 12, 1, WallState::maxScreens, &badValue);
    const auto size = WallState::defaultSize(screens);
    const int rows = number(parser, QStringLiteral("rows"), size.first, 1, WallState::maxScreens, &badValue);
    const int columns = number(parser, QStringLiteral("columns"), size.second, 1, WallState::maxScreens, &badValue);
    const SimServer::Limits defaults;
    const SimServer::Limits limits{
        number(parser, QStringLiteral("max-clients"), defaults.maxClients, 1, 100000, &badValue),
        number(parser, QStringLiteral("idle-timeout"), defaults.idleTimeoutMs / 1000, 1, 86400, &badValue) * 1000};
    if (!badValue.isEmpty())
        return usageError(badValue);
    if (parser.isSet(QStringLiteral("dump")))
        return dumpState(address, quint16(port));
    if (const QString sizeError = WallState::checkSize(screens, rows, columns); !sizeError.isEmpty())
        return usageError(QStringLiteral("--rows/--columns: %1").arg(sizeError));

    WallState wall(screens, rows, columns);
    const QString stateFile = parser.value(QStringLiteral("state"));
    if (!stateFile.isEmpty() && QFile::exists(stateFile)) {
        QFile file(stateFile);
        QJsonParseError parseError{};
        const QJsonDocument document = file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
        // Refuse rather than overwrite a file we cannot read.
        if (!document.isObject())
            return fail(QStringLiteral("cannot read state file %1").arg(stateFile));
        if (const QString error = wall.fromJson(document.object()); !error.isEmpty())
            return fail(QStringLiteral("state file %1: %2").arg(stateFile, error));
    }

    std::unique_ptr<WallWindow> window;
    if (parser.isSet(QStringLiteral("window")))
        window = std::make_unique<WallWindow>(stateFile, QStringLiteral("%1:%2").arg(address.toString()).arg(port));
    SimServer server(wall, window ? window->stateFile() : stateFile, limits, !parser.isSet(QStringLiteral("no-push")));
    // Keeping the wall is what --state is for: a file that cannot be written is a failure.
    if (const QString saveError = server.saveState(); !saveError.isEmpty())
        return fail(saveError);
    if (!server.listen(address, quint16(port)))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server.errorString()));
    if (window) {
        window->start();
        window->show();
    }
    return app->exec();
}
