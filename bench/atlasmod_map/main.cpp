// How long the map dialog takes to show N stores (default 5,000) on the bundled page:
// page load, the store list's JSON, initStores() (parse and fit; the markers follow in
// slices), the time until every store is on the map, the first paint, and the longest the
// host's event loop was held meanwhile, each the median of several rounds, beside the page
// alone and the budgets.
//   bench_atlasmod_map [stores] [rounds]
#include "basicdata.h"
#include "mapbusiness.h"
#include "mapviewer.h"
#include "maptestsupport.h"
#include "mapviewerdlg.h"
#include "storedata.h"

#include "benchtiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWebFrame>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

using namespace TERN_DATA_MODULE;

// Stores around 40 city centres of eastern Asia, a few kilometres to a few tens apart, the
// way a chain's branches sit; deterministic, so every run maps the same list.
void openStores(int count)
{
    QVector<Tern_StoreInfo> stores;
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < count; ++i) {
        const int city = i % 40;
        Tern_StoreInfo store;
        store.storeGuid = QStringLiteral("store-%1").arg(i);
        store.storeName = QStringLiteral("门店 %1").arg(i);
        store.longitude = 100.0 + (city % 8) * 3.0 + next() * 0.8;
        store.latitude = 22.0 + (city / 8) * 4.0 + next() * 0.8;
        stores << store;
    }
    BasicData::_instance().setRecords(stores, {}, {});
    StoreData::_instance().closeAllStores();
    for (const Tern_StoreInfo& store : stores)
        StoreData::_instance().openStore(store.storeGuid);
}

struct Round
{
    double load = 0;     // loadMap() until the dialog has pushed the list
    double json = 0;     // the store list as JSON text
    double push = 0;     // initStores() on the loaded page, with its fit
    double pushCpu = 0;  // the same in processor time of the process
    double shown = 0;    // from the push until the page has every marker on the map
    double shownCpu = 0; // the same in processor time of the process
    double paint = 0;    // the first frame painted after the push
    double block = 0;    // the longest the event loop did not turn, from loadMap() until the
                         // dialog's own push is shown
    double blockCpu = 0; // the same in the GUI thread's processor time
    int single = 0;
    int clusters = 0;
};

// What the operator waits for - the page's load, its timers, the first paint - passes on
// the wall clock; the push and the time until every store is shown are also given in
// processor time (bench::processMs), and the longest event-loop block in the GUI thread's
// processor time (the map tests' watch), which do not count the time other programs had the
// processor.
double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Turns the event loop until `script` is true on the page.
void waitUntil(QWebFrame* page, const QString& script)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (page->evaluateJavaScript(script).toBool())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
}

Round measure()
{
    Round round;
    ATLASMOD_MODULE::MapViewerDlg dialog;
    dialog.resize(900, 650);
    dialog.show();
    auto* viewer = dialog.findChild<TERN_BASE_MODULE::MapViewer*>(QStringLiteral("mapViewer"));
    QWebFrame* page = viewer->page()->mainFrame();

    // The dialog's own way: the page's load, the list pushed, every store shown; the event
    // loop watched all along.
    QElapsedTimer timer;
    {
        MapTestSupport::EventLoopWatch watch;
        timer.start();
        dialog.loadMap(ATLASMOD_MODULE::MapBusiness::defaultMapPageUrl());
        waitUntil(page, QStringLiteral("window.atlasMap && atlasMap.received.length > 0"));
        round.load = elapsedMs(timer);
        waitUntil(page, QStringLiteral("!atlasMap.loading()"));
        round.block = watch.longestMs();
        round.blockCpu = watch.longestCpuMs();
    }

    // Its parts one by one, pushed again.

    timer.start();
    const QString json = ATLASMOD_MODULE::MapViewerDlg::storesJson();
    round.json = elapsedMs(timer);

    const double cpuStart = bench::processMs();
    timer.start();
    viewer->callJSFunction(QStringLiteral("initStores"), {json});
    round.push = elapsedMs(timer);
    round.pushCpu = bench::processMs() - cpuStart;
    waitUntil(page, QStringLiteral("!atlasMap.loading()"));
    round.shown = elapsedMs(timer);
    round.shownCpu = bench::processMs() - cpuStart;

    QImage frame(viewer->size(), QImage::Format_ARGB32_Premultiplied);
    timer.start();
    QPainter painter(&frame);
    viewer->page()->mainFrame()->render(&painter);
    painter.end();
    round.paint = elapsedMs(timer);

    round.single = page->evaluateJavaScript(QStringLiteral("document.querySelectorAll('.atlas-store').length")).toInt();
    round.clusters = page->evaluateJavaScript(QStringLiteral("document.querySelectorAll('.marker-cluster').length")).toInt();
    return round;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Field>
double medianOf(const std::vector<Round>& rounds, Field field)
{
    std::vector<double> values;
    for (const Round& round : rounds)
        values.push_back(round.*field);
    return median(values);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int stores = argc > 1 ? std::max(0, atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    std::vector<Round> empty;
    std::vector<Round> full;
    for (int i = 0; i < rounds; ++i) {
        openStores(0);
        empty.push_back(measure());
        openStores(stores);
        full.push_back(measure());
    }

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Atlasmod map page, 900 x 650 view, median of %d rounds (ms); load average %.2f on %d processors\n",
                rounds, load[0], QThread::idealThreadCount());
    std::printf("%-44s %10s %10s %10s\n", "", "no stores", "stores", "budget");
    std::printf("%-44s %10d %10d\n", "stores", 0, stores);
    std::printf("%-44s %10.1f %10.1f\n", "page load until the list is pushed", medianOf(empty, &Round::load),
                medianOf(full, &Round::load));
    std::printf("%-44s %10.1f %10.1f\n", "store list to JSON text", medianOf(empty, &Round::json),
                medianOf(full, &Round::json));
    std::printf("%-44s %10.1f %10.1f\n", "initStores until it returns", medianOf(empty, &Round::push),
                medianOf(full, &Round::push));
    std::printf("%-44s %10.1f %10.1f\n", "  the same in processor time", medianOf(empty, &Round::pushCpu),
                medianOf(full, &Round::pushCpu));
    std::printf("%-44s %10.1f %10.1f %10d\n", "initStores until every store is on the map", medianOf(empty, &Round::shown),
                medianOf(full, &Round::shown), 1000);
    std::printf("%-44s %10.1f %10.1f %10d\n", "  the same in processor time", medianOf(empty, &Round::shownCpu),
                medianOf(full, &Round::shownCpu), 1000);
    std::printf("%-44s %10.1f %10.1f\n", "a paint once every store is on the map", medianOf(empty, &Round::paint),
                medianOf(full, &Round::paint));
    std::printf("%-44s %10.1f %10.1f %10d\n", "JSON + initStores until shown + paint",
                medianOf(empty, &Round::json) + medianOf(empty, &Round::shown) + medianOf(empty, &Round::paint),
                medianOf(full, &Round::json) + medianOf(full, &Round::shown) + medianOf(full, &Round::paint), 1000);
    std::printf("%-44s %10.1f %10.1f %10d\n", "longest event-loop block", medianOf(empty, &Round::block),
                medianOf(full, &Round::block), 100);
    std::printf("%-44s %10.1f %10.1f %10d\n", "  the same in processor time", medianOf(empty, &Round::blockCpu),
                medianOf(full, &Round::blockCpu), 100);
    std::printf("%-44s %10d %10d\n", "single markers in view", empty.back().single, full.back().single);
    std::printf("%-44s %10d %10d\n", "clusters in view", empty.back().clusters, full.back().clusters);
    return 0;
}
