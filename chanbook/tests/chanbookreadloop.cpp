// chanbook_readloop: one more reading process for the tests. Runs read cycles on
// WallgridDB below --dir and checks that every list it loads is one whole version of
// the demo list (see demoChannelList) of --groups and --channels-per-group.
//   --seconds S   loop for S seconds, then print "<loaded> <missed>" (cycles that loaded
//                 a list, cycles that found none) and exit 0; exit 1 on a broken list.
//   --hold        stop inside the first read cycle, after beginRead, to be killed there.
// Prints "reading" once the first cycle is about to start.

#include "chanbook.h"
#include "channellists.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cstdio>

using namespace WALLGRID;

namespace {

struct Options
{
    int groups = 0;
    int channelsPerGroup = 0;
    int seconds = 0;
    bool hold = false;
};

Options parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("dir"), QStringLiteral("Working directory."), QStringLiteral("directory")},
                       {QStringLiteral("groups"), QStringLiteral("Groups of the demo list."), QStringLiteral("count")},
                       {QStringLiteral("channels-per-group"), QStringLiteral("Channels per group."), QStringLiteral("count")},
                       {QStringLiteral("seconds"), QStringLiteral("How long to loop."), QStringLiteral("seconds")},
                       {QStringLiteral("hold"), QStringLiteral("Stop inside the first read cycle.")}});
    parser.process(app);
    if (!QDir::setCurrent(parser.value(QStringLiteral("dir"))))
        std::exit(2);
    return {parser.value(QStringLiteral("groups")).toInt(), parser.value(QStringLiteral("channels-per-group")).toInt(),
            parser.value(QStringLiteral("seconds")).toInt(), parser.isSet(QStringLiteral("hold"))};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    std::printf("reading\n");
    std::fflush(stdout);

    int loaded = 0;
    int missed = 0;
    for (const QDeadlineTimer deadline(options.seconds * 1000); !deadline.hasExpired();) {
        ChannelList list;
        const bool ok = chanbook.beginRead();
        if (options.hold) {
            for (;;)
                QThread::sleep(1);
        }
        chanbook.getAllGroups(list.groups);
        chanbook.getAllChannels(list.channels);
        chanbook.endRead();
        if (!ok) {
            ++missed;
            continue;
        }
        ++loaded;
        if (!sameContent(list, demoChannelList(options.groups, options.channelsPerGroup, demoListVersion(list)))) {
            std::printf("broken list: %d groups, %d channels, version %d\n", int(list.groups.size()),
                        int(list.channels.size()), demoListVersion(list));
            return 1;
        }
    }
    std::printf("%d %d\n", loaded, missed);
    return 0;
}
