// Publishes 10,000 channels in 200 groups, then times what the operator waits for in the
// set-channels dialog (shown, offscreen): a reload of the channel tree (Chanbook read and
// tree rebuild, as the channel-file watch does it) and one search, each followed by the
// event processing that brings it on screen; beside them the bare Chanbook read cycle of
// the same list.
//   bench_channeltree [rounds]      (default 15)

#include "benchtiming.h"
#include "chanbook.h"
#include "channellists.h"
#include "stage/channeltreewt.h"
#include "stage/setcellchannelsdlg.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace WALLGRID;

namespace {

// 200 groups of 50 channels make 10,000 channels, so a complete tree holds 10,200 items (groups
// plus channels), which is the count checked before any timing.
constexpr int groupCount = 200;
constexpr int channelsPerGroup = 50;
// Goals in milliseconds, compared only with a row's median to print "met" or "NOT met"; they never
// change the exit code.
constexpr double reloadGoalMs = 150;
constexpr double filterGoalMs = 50;

// Rounds of `work`, each with the event processing it causes (layout and paint of what
// changed); `before` prepares each round untimed.
bench::Timing timedRounds(int rounds, const std::function<void()>& work, const std::function<void()>& before = {})
{
    bench::Timing timing;
    for (int round = 0; round < rounds; ++round) {
        if (before)
            before();
        // The timer covers the work and the processEvents after it, so the layout and painting the
        // work queues are counted; `before` runs outside this lambda and costs nothing.
        timing.milliseconds.push_back(bench::timed([&] {
            work();
            QCoreApplication::processEvents();
        }));
    }
    return timing;
}

// Returns groups plus channels read, which main compares with the published list; in the timed
// rounds the count is thrown away.
int readCycle()
{
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    SetCellChannelsDlg::readChannelList(groups, channels);
    return groups.size() + channels.size();
}

// Prints the median, the fastest round and the goal text, aligned under the header printed by
// main.
void row(const char* name, const bench::Timing& timing, const char* goal = "")
{
    std::printf("%-44s %9.2f %9.2f   %s\n", name, timing.median(), timing.fastest(), goal);
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen then;
    // this lets the dialog be shown with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument parses to 0 and is clamped to 1 round; with no argument the default
    // is 15.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    // The run works inside a fresh temporary directory, removed when `dir` is destroyed at the end
    // of main.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "bench_channeltree: no temporary directory\n");
        return 1;
    }
    const ChannelList list = demoChannelList(groupCount, channelsPerGroup);
    // The process-wide Chanbook instance, the same one the dialog's static read and reload use.
    Chanbook& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    chanbook.beginWrite();
    chanbook.addAllGroups(list.groups);
    chanbook.addAllChannels(list.channels);
    chanbook.endWrite();
    // Stops early unless the write was published and a full read cycle returns every group and
    // channel; otherwise the timings would measure a smaller list.
    if (!chanbook.lastWritePublished() || readCycle() != list.groups.size() + list.channels.size()) {
        std::fprintf(stderr, "bench_channeltree: the published list does not read back\n");
        return 1;
    }

    // Loads the published list into the tree before the dialog opens, so the item count below sees
    // all 10,200 items.
    SetCellChannelsDlg::reloadChannelTree();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(nullptr, 1);
    ChannelTreeWt* tree = dialog->channelTree();
    int items = 0;
    // QTreeWidgetItemIterator walks the items at every depth, so groups and their channels are
    // counted together.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++items;
    if (items != list.groups.size() + list.channels.size()) {
        std::fprintf(stderr, "bench_channeltree: the tree holds %d items\n", items);
        return 1;
    }

    const bench::Timing read = timedRounds(rounds, [] { readCycle(); });
    // A reload rebuilds only for a list other than the one shown: forget it between rounds.
    const bench::Timing reload = timedRounds(rounds, [] { SetCellChannelsDlg::reloadChannelTree(); },
                                             [&] { tree->clearChannelTree(); });
    // Nothing is cleared between rounds, so each round reloads the list already shown; this
    // measures the read and comparison without a rebuild.
    const bench::Timing reloadSame = timedRounds(rounds, [] { SetCellChannelsDlg::reloadChannelTree(); });
    // Rebuilds from the list in memory, with no Chanbook read, separating the rebuild cost from
    // the read.
    const bench::Timing rebuild = timedRounds(rounds, [&] {
        tree->clearChannelTree();
        tree->addChannelGroups(list.groups);
        tree->addChannels(list.channels);
    });
    // The channel at index 5,000, taken from the middle of the list.
    const QString channelName = list.channels.at(list.channels.size() / 2).channelName;
    // Before each round the search is cleared and the events it causes are processed untimed, so
    // the next round starts from the full tree.
    const bench::Timing filterOne = timedRounds(rounds, [&] { tree->filterChannelTree(channelName); },
                                   [&] { tree->filterChannelTree(QString()); QCoreApplication::processEvents(); });
    const bench::Timing filterChar = timedRounds(rounds, [&] { tree->filterChannelTree(QStringLiteral("1")); },
                                    [&] { tree->filterChannelTree(QString()); QCoreApplication::processEvents(); });
    // Each round starts from the tree narrowed to one name, so the timing covers bringing every
    // item back.
    const bench::Timing showAll = timedRounds(rounds, [&] { tree->filterChannelTree(QString()); },
                                 [&] { tree->filterChannelTree(channelName); QCoreApplication::processEvents(); });
    // Clears the search so the group toggling below works on the full, unfiltered tree.
    tree->filterChannelTree(QString());
    const bench::Timing checkGroup = timedRounds(rounds, [&] {
        // Toggling the first group alternates between checked and unchecked, so every round
        // changes its state.
        QTreeWidgetItem* top = tree->topLevelItem(0);
        top->setCheckState(0, top->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    // Counts the visible items for "1" after the timings, only to put the number in that row's
    // label.
    int shownForChar = 0;
    tree->filterChannelTree(QStringLiteral("1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        shownForChar += (*it)->isHidden() ? 0 : 1;

    std::printf("Channel tree of the set-channels dialog vs the Chanbook read of the same list\n");
    std::printf("%d channels in %d groups, dialog shown (offscreen), %d rounds each\n"
                "processor time in ms, each step with the event processing it causes\n\n",
                int(list.channels.size()), int(list.groups.size()), rounds);
    std::printf("%-44s %9s %9s   %s\n", "", "median", "best", "goal");
    row("Chanbook read cycle (begin/get/get/end)", read);
    row("reloadChannelTree (read + rebuild)", reload, reload.median() <= reloadGoalMs ? "<= 150: met" : "<= 150: NOT met");
    row("  the same list again (read + compare)", reloadSame);
    row("  tree rebuild alone (clear + add)", rebuild);
    row("search for one channel name", filterOne, filterOne.median() <= filterGoalMs ? "<= 50: met" : "<= 50: NOT met");
    // snprintf truncates the label to 63 characters if the count makes it longer.
    char label[64];
    std::snprintf(label, sizeof label, "search for \"1\" (%d items shown)", shownForChar);
    row(label, filterChar, filterChar.median() <= filterGoalMs ? "<= 50: met" : "<= 50: NOT met");
    row("clear the search (show all)", showAll, showAll.median() <= filterGoalMs ? "<= 50: met" : "<= 50: NOT met");
    row("check or uncheck a group of 50 channels", checkGroup);
    // Deleted before `app` is destroyed at the end of main.
    delete dialog;
    return 0;
}
