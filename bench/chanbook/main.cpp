// Publishes 10,000 channels in 200 groups, then times Chanbook's whole read cycle
// (beginRead, getAllGroups, getAllChannels, endRead) against a bare
// QDomDocument::setContent of the same file, and prints both side by side, measured
// alternating and in blocks.
//   bench_chanbook [rounds]      (default 21 of each, per order)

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

    double median() const
    {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double fastest() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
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

enum class Order { Alternating, InBlocks };

struct Comparison
{
    Timing cycle;
    Timing bare;
    double ratio() const { return cycle.median() / bare.median(); }
};

Comparison compare(int rounds, Order order)
{
    Comparison result;
    auto runCycle = [&] { result.cycle.milliseconds.push_back(timed(readCycle)); };
    auto runBare = [&] { result.bare.milliseconds.push_back(timed(bareParse)); };
    if (order == Order::Alternating) {
        // Swap the order every round so that neither side always runs second.
        for (int round = 0; round < rounds; ++round) {
            round % 2 ? runCycle() : runBare();
            round % 2 ? runBare() : runCycle();
        }
    } else {
        // Two blocks of each, interleaved, so that a drift of the machine hits both.
        for (int block = 0; block < 4; ++block) {
            for (int round = 0; round < (rounds + 1) / 2; ++round)
                block % 2 ? runCycle() : runBare();
        }
    }
    return result;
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

    // Alternating charges each side with the heap clean-up of the other's freed DOM;
    // blocks let each run in its own steady state. Both are shown.
    const Comparison alternating = compare(rounds, Order::Alternating);
    const Comparison inBlocks = compare(rounds, Order::InBlocks);

    std::printf("Chanbook read cycle vs bare QDomDocument::setContent\n");
    std::printf("%d channels in %d groups, %.2f MB GB2312 file, %d rounds each (write cycle: %.1f ms)\n"
                "processor time in ms\n\n",
                int(list.channels.size()), int(list.groups.size()),
                QFileInfo(channelFile).size() / (1024.0 * 1024.0), rounds, writeMs);
    std::printf("%-32s %21s %21s\n", "", "alternating", "in blocks");
    std::printf("%-32s %10s %10s %10s %10s\n", "", "median", "best", "median", "best");
    auto row = [](const char* name, const Timing& a, const Timing& b) {
        std::printf("%-32s %10.2f %10.2f %10.2f %10.2f\n", name, a.median(), a.fastest(), b.median(), b.fastest());
    };
    row("read cycle (begin/get/get/end)", alternating.cycle, inBlocks.cycle);
    row("bare QDomDocument::setContent", alternating.bare, inBlocks.bare);
    const double ratioAlternating = alternating.ratio();
    const double ratioBlocks = inBlocks.ratio();
    std::printf("%-32s %20.2fx %20.2fx\n", "ratio of medians", ratioAlternating, ratioBlocks);
    std::printf("\ngoal: read cycle within 1.30x of the bare parse: %s\n",
                std::max(ratioAlternating, ratioBlocks) <= 1.3 ? "met in both orders"
                : std::min(ratioAlternating, ratioBlocks) <= 1.3 ? "met in one order only"
                                                                  : "NOT met");
    return 0;
}
