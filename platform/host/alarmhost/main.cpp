// alarmhost: a stand-in for the alarm-client host application. It shows the monitored
// sites of its data file, loads the module libraries (talkmod, atlasmod) at run time and
// hands them the operator's requests.
#include "alarmhost.h"
#include "hostwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

using ALARMHOST::AlarmHost;

namespace {

struct CallRequest
{
    QString deviceId;
    int channelIndex = -1;
};

// "DEVICE:INDEX"
bool parseCall(const QString& text, CallRequest* call)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    call->deviceId = text.left(colon);
    call->channelIndex = text.mid(colon + 1).toInt(&ok);
    return colon > 0 && ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("alarmhost"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QString programDir = QCoreApplication::applicationDirPath();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Alarm-client host stand-in that loads the Talkmod and Atlasmod modules."));
    parser.addHelpOption();
    // Relative paths are taken from the folder the program was started in.
    const QCommandLineOption dataOption("data", "Site directory (JSON).", "file",
                                        QDir(programDir).filePath("hostdata/demo-sites.json"));
    const QCommandLineOption moduleDirOption("module-dir", "Folder of the module libraries.", "dir", programDir);
    const QCommandLineOption modulesOption("modules", "Comma-separated module libraries to load (default: all).", "names");
    const QCommandLineOption englishOption("english", "Host texts in English instead of Chinese.");
    const QCommandLineOption callOption("call", "Ask for a voice call with DEVICE:INDEX once started.", "device:index");
    const QCommandLineOption listOption("list-modules",
                                        "Load the modules, print what loaded, and exit (1 when one did not load).");
    parser.addOptions({dataOption, moduleDirOption, modulesOption, englishOption, callOption, listOption});
    parser.process(app);

    CallRequest call;
    if (parser.isSet(callOption) && !parseCall(parser.value(callOption), &call)) {
        std::fprintf(stderr, "alarmhost: --call wants DEVICE:INDEX\n");
        return 2;
    }

    // Relative paths are the user's, from the folder they started in; then the program
    // works in its own folder, where the modules keep their files (the map's MapConfig/).
    AlarmHost::Options options;
    options.dataFile = QDir::current().absoluteFilePath(parser.value(dataOption));
    options.moduleDirectory = QDir::current().absoluteFilePath(parser.value(moduleDirOption));
    options.moduleNames = parser.value(modulesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    options.chinese = !parser.isSet(englishOption);
    QDir::setCurrent(programDir);

    AlarmHost host;
    QString error;
    if (!host.start(options, &error)) {
        std::fprintf(stderr, "alarmhost: %s\n", qPrintable(error));
        return 1;
    }
    host.loadModules();
    bool allLoaded = true;
    for (const auto& loaded : host.modules()) {
        std::printf("%s: %s\n", qPrintable(loaded.entry.libraryName),
                    loaded.module ? "loaded" : qPrintable("not loaded (" + loaded.error + ")"));
        allLoaded = allLoaded && loaded.module;
    }
    std::fflush(stdout);
    if (parser.isSet(listOption))
        return allLoaded ? 0 : 1;

    host.window()->show();
    if (!call.deviceId.isEmpty()) {
        if (!host.window()->selectChannel(call.deviceId, call.channelIndex)) {
            std::fprintf(stderr, "alarmhost: no channel %s:%d\n", qPrintable(call.deviceId), call.channelIndex);
            return 2;
        }
        host.window()->requestVoiceCall();
    }
    return app.exec();
}
