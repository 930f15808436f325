// Publishes 10,000 channels in 200 groups, then times Chanbook's whole read cycle
// (beginRead, getAllGroups, getAllChannels, endRead) against a bare
// QDomDocument::setContent of the same file, and prints both side by side, measured
// alternating and in blocks. Then times the write cycle beside a plain write of the
// same bytes, and measures the peak memory of one read of each kind, each in a fresh
// process, for that list and for one just under the size limit.
//   bench_chanbook [rounds]      (default 21 of each, per order)

#include "chanbook.h"
#include "channellists.h"

#include "benchtiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace WALLGRID;
using bench::Timing;
using bench::timed;

namespace {

constexpr int groupCount = 200;
constexpr int channelsPerGroup = 50;
const QString channelFile = QStringLiteral("WallgridDB/Channel.xml");

Chanbook& chanbook()
{
    return ZOCOMMON::ZoSingleton<Chanbook>::_instance();
}

int readCycle()
{
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    if (chanbook().beginRead()) {
        chanbook().getAllGroups(groups);
        chanbook().getAllChannels(channels);
    }
    chanbook().endRead();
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

// Publishes the list in the current directory; the write cycle's processor time, or
// none when it was not published.
std::optional<double> publish(const ChannelList& list)
{
    const double milliseconds = timed([&] {
        chanbook().beginWrite();
        chanbook().addAllGroups(list.groups);
        chanbook().addAllChannels(list.channels);
        chanbook().endWrite();
    });
    if (!chanbook().lastWritePublished())
        return std::nullopt;
    return milliseconds;
}

// Times `work` by the wall clock, since waiting for the disk takes no processor time,
// and by processor time; none when it failed.
std::optional<std::pair<double, double>> timedWallAndProcessor(const std::function<bool()>& work)
{
    bool done = false;
    const auto start = std::chrono::steady_clock::now();
    const double processorMs = timed([&] { done = work(); });
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    if (!done)
        return std::nullopt;
    return std::make_pair(wall.count(), processorMs);
}

// Writes `bytes` to a file of the current directory, as any program would, flushed
// to the disk or not.
bool plainWrite(const QByteArray& bytes, bool flushed)
{
    QFile file(QStringLiteral("plain.xml"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.flush() && (!flushed || ::fsync(file.handle()) == 0);
}

// The write cycle (build, write, flush, rename, flush the folder) beside plain writes
// of the bytes it publishes.
bool printPublishTimes(const ChannelList& list, int rounds)
{
    QFile published(channelFile);
    if (!published.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = published.readAll();
    const std::vector<std::pair<const char*, std::function<bool()>>> kinds = {
        {"write cycle (begin/add/add/end)", [&] { return publish(list).has_value(); }},
        {"plain write of the same bytes", [&] { return plainWrite(bytes, false); }},
        {"plain write + fsync", [&] { return plainWrite(bytes, true); }},
    };
    std::printf("\nPublishing the same list, %d rounds each (ms)\n\n%-32s %10s %10s %10s\n", rounds, "",
                "wall med", "wall best", "processor");
    for (const auto& kind : kinds) {
        Timing wall;
        Timing processor;
        for (int round = 0; round < rounds; ++round) {
            const auto times = timedWallAndProcessor(kind.second);
            if (!times)
                return false;
            wall.milliseconds.push_back(times->first);
            processor.milliseconds.push_back(times->second);
        }
        std::printf("%-32s %10.2f %10.2f %10.2f\n", kind.first, wall.median(), wall.fastest(), processor.median());
    }
    return QFile::remove(QStringLiteral("plain.xml"));
}

// Publishes, in the current directory, the largest demo list of groupCount groups that
// the writer still publishes, give or take 1%: a list at the readers' size limit.
int publishListAtTheLimit()
{
    const double limit = double(Chanbook::maxFileSize);
    int perGroup = channelsPerGroup;
    for (;;) {
        const ChannelList list = demoChannelList(groupCount, perGroup);
        if (!publish(list)) {
            perGroup = perGroup * 98 / 100;
            continue;
        }
        const double size = double(QFileInfo(channelFile).size());
        if (size >= 0.99 * limit)
            return int(list.channels.size());
        perGroup = int(perGroup * 0.995 * limit / size);
    }
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"): unlike getrusage's peak,
// VmHWM starts afresh at exec, not with the parent's peak.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Child side: one read of the list in `dir`, then "<ms> <peak kB> <kB before> <entries>".
int measureOneRead(const QString& what, const QString& dir)
{
    if (!QDir::setCurrent(dir))
        return 1;
    const long before = statusKb("VmRSS");
    int entries = 0;
    const double milliseconds = timed([&] { entries = what == QLatin1String("cycle") ? readCycle() : bareParse(); });
    std::printf("%f %ld %ld %d\n", milliseconds, statusKb("VmHWM"), before, entries);
    return 0;
}

struct OneRead
{
    double milliseconds = 0;
    double peakMb = 0;  // of the whole process
    double addedMb = 0; // above what the process held before the read
};

// Parent side: one read of each kind in a fresh process, so that no earlier read's
// heap counts.
std::optional<OneRead> readInFreshProcess(const QString& what, const QString& dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), what, dir});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4 || fields.at(3).toInt() <= 0)
        return std::nullopt;
    OneRead read;
    read.milliseconds = fields.at(0).toDouble();
    read.peakMb = fields.at(1).toDouble() / 1024.0;
    read.addedMb = (fields.at(1).toDouble() - fields.at(2).toDouble()) / 1024.0;
    return read;
}

struct ListDir
{
    QTemporaryDir dir;
    int channels = 0;
    double fileMb = 0;
};

bool printPeakMemory(const ListDir& small, const ListDir& atLimit)
{
    std::printf("\nOne read in a fresh process: processor time, peak resident memory of the process,\n"
                "and how much of it the read added\n\n");
    std::printf("%-32s %8d channels (%5.2f MB)  %8d channels (%5.2f MB)\n", "", small.channels, small.fileMb,
                atLimit.channels, atLimit.fileMb);
    std::printf("%-32s %9s %9s %9s %9s %9s %9s\n", "", "ms", "peak MB", "added MB", "ms", "peak MB", "added MB");
    for (const QString& what : {QStringLiteral("cycle"), QStringLiteral("dom")}) {
        const std::optional<OneRead> a = readInFreshProcess(what, small.dir.path());
        const std::optional<OneRead> b = readInFreshProcess(what, atLimit.dir.path());
        if (!a || !b)
            return false;
        std::printf("%-32s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n",
                    what == QLatin1String("cycle") ? "read cycle (begin/get/get/end)" : "bare QDomDocument::setContent",
                    a->milliseconds, a->peakMb, a->addedMb, b->milliseconds, b->peakMb, b->addedMb);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--peak"))
        return measureOneRead(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 21;

    ListDir atLimit;
    ListDir small;
    if (!atLimit.dir.isValid() || !small.dir.isValid() || !QDir::setCurrent(small.dir.path())) {
        std::fprintf(stderr, "bench_chanbook: no temporary directory\n");
        return 1;
    }
    const ChannelList list = demoChannelList(groupCount, channelsPerGroup);
    const std::optional<double> writeMs = publish(list);
    if (!writeMs || readCycle() != list.groups.size() + list.channels.size() || !bareParse()) {
        std::fprintf(stderr, "bench_chanbook: the published list does not read back\n");
        return 1;
    }
    small.channels = int(list.channels.size());
    small.fileMb = QFileInfo(channelFile).size() / (1024.0 * 1024.0);

    // Alternating charges each side with the heap clean-up of the other's freed DOM;
    // blocks let each run in its own steady state. Both are shown.
    const Comparison alternating = compare(rounds, Order::Alternating);
    const Comparison inBlocks = compare(rounds, Order::InBlocks);

    std::printf("Chanbook read cycle vs bare QDomDocument::setContent\n");
    std::printf("%d channels in %d groups, %.2f MB GB2312 file, %d rounds each (write cycle: %.1f ms)\n"
                "processor time in ms\n\n",
                int(list.channels.size()), int(list.groups.size()),
                small.fileMb, rounds, *writeMs);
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

    if (!printPublishTimes(list, rounds)) {
        std::fprintf(stderr, "bench_chanbook: publishing failed\n");
        return 1;
    }

    QDir::setCurrent(atLimit.dir.path());
    atLimit.channels = publishListAtTheLimit();
    atLimit.fileMb = QFileInfo(channelFile).size() / (1024.0 * 1024.0);
    if (!printPeakMemory(small, atLimit)) {
        std::fprintf(stderr, "bench_chanbook: a read in a fresh process failed\n");
        return 1;
    }
    return 0;
}
