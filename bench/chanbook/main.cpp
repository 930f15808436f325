// Publishes 10,000 channels in 200 groups, then times Chanbook's whole read cycle
// (beginRead, getAllGroups, getAllChannels, endRead) against a bare
// QDomDocument::setContent of the same file, and prints both side by side.
//   bench_chanbook [rounds]

#include "chanbook.h"
#include "channellists.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace WALLGRID;

namespace {

constexpr int groupCount = 200;
constexpr int channelsPerGroup = 50;
const QString channelFile = QStringLiteral("WallgridDB/Channel.xml");

struct Timing
{
    std::vector<double> milliseconds;

    double median()
    {
        std::sort(milliseconds.begin(), milliseconds.end());
        return milliseconds[milliseconds.size() / 2];
    }
    double fastest() { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
};

// Processor time rather than wall time: the figures should not depend on what else
// the machine runs meanwhile.
double timed(const std::function<void()>& work)
{
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

int readCycle()
{
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    if (chanbook.beginRead()) {
        chanbook.getAllGroups(groups);
        chanbook.getAllChannels(channels);
    }
    chanbook.endRead();
    return groups.size() + channels.size();
}

int bareParse()
{
    QFile file(channelFile);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return 0;
    return document.documentElement().isNull() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "bench_chanbook: no temporary directory\n");
        return 1;
    }
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    const ChannelList list = demoChannelList(groupCount, channelsPerGroup);
    const double writeMs = timed([&] {
        chanbook.beginWrite();
        chanbook.addAllGroups(list.groups);
        chanbook.addAllChannels(list.channels);
        chanbook.endWrite();
    });
    if (!chanbook.lastWritePublished() || readCycle() != list.groups.size() + list.channels.size() || !bareParse()) {
        std::fprintf(stderr, "bench_chanbook: the published list does not read back\n");
        return 1;
    }

    Timing cycle;
    Timing bare;
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so that neither side always runs on a warmer cache.
        if (round % 2) {
            cycle.milliseconds.push_back(timed(readCycle));
            bare.milliseconds.push_back(timed(bareParse));
        } else {
            bare.milliseconds.push_back(timed(bareParse));
            cycle.milliseconds.push_back(timed(readCycle));
        }
    }

    const double ratio = cycle.median() / bare.median();
    std::printf("Chanbook read cycle vs bare QDomDocument::setContent\n");
    std::printf("%d channels in %d groups, %.2f MB GB2312 file, %d rounds (write cycle: %.1f ms)\n\n",
                int(list.channels.size()), int(list.groups.size()),
                QFileInfo(channelFile).size() / (1024.0 * 1024.0), rounds, writeMs);
    std::printf("%-34s %10s %10s   (processor time)\n", "", "median ms", "best ms");
    std::printf("%-34s %10.2f %10.2f\n", "read cycle (begin/get/get/end)", cycle.median(), cycle.fastest());
    std::printf("%-34s %10.2f %10.2f\n", "bare QDomDocument::setContent", bare.median(), bare.fastest());
    std::printf("\nratio (medians): %.2fx   goal: within 1.30x   %s\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
