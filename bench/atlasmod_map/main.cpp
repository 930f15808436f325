// How long the map dialog takes to show N stores (default 5,000) on the bundled page:
// page load, the store list's JSON, initStores() (parse, markers, clustering, fit) and the
// first paint, each the median of several rounds, beside the page alone and the 1 s budget.
//   bench_atlasmod_map [stores] [rounds]
#include "basicdata.h"
#include "mapbusiness.h"
#include "mapviewer.h"
#include "mapviewerdlg.h"
#include "storedata.h"

#include "benchtiming.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QWebFrame>

#include <QThread>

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
    double paint = 0;    // the first frame painted after the push
    int single = 0;
    int clusters = 0;
};

// What the operator waits for - the page's load, its timers, the first paint - passes on
// the wall clock; the push is also given in processor time (bench::processMs), which does
// not count the time other programs had the processor.
double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

Round measure()
{
    Round round;
    ATLASMOD_MODULE::MapViewerDlg dialog;
    dialog.resize(900, 650);
    dialog.show();
    auto* viewer = dialog.findChild<TERN_BASE_MODULE::MapViewer*>(QStringLiteral("mapViewer"));

    QEventLoop loop;
    QElapsedTimer timer;
    // Connected after the dialog's own slot, so it runs once the list has been pushed.
    QObject::connect(viewer, &TERN_BASE_MODULE::MapViewer::loadFinished, &loop, [&] {
        round.load = elapsedMs(timer);
        loop.quit();
    });
    timer.start();
    dialog.loadMap(ATLASMOD_MODULE::MapBusiness::defaultMapPageUrl());
    loop.exec();

    timer.start();
    const QString json = ATLASMOD_MODULE::MapViewerDlg::storesJson();
    round.json = elapsedMs(timer);

    const double cpuStart = bench::processMs();
    timer.start();
    viewer->callJSFunction(QStringLiteral("initStores"), {json});
    round.push = elapsedMs(timer);
    round.pushCpu = bench::processMs() - cpuStart;

    QImage frame(viewer->size(), QImage::Format_ARGB32_Premultiplied);
    timer.start();
    QPainter painter(&frame);
    viewer->page()->mainFrame()->render(&painter);
    painter.end();
    round.paint = elapsedMs(timer);

    QWebFrame* page = viewer->page()->mainFrame();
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
    std::printf("%-44s %10.1f %10.1f %10d\n", "initStores: parse, markers, clusters, fit", medianOf(empty, &Round::push),
                medianOf(full, &Round::push), 1000);
    std::printf("%-44s %10.1f %10.1f %10d\n", "  the same in processor time", medianOf(empty, &Round::pushCpu),
                medianOf(full, &Round::pushCpu), 1000);
    std::printf("%-44s %10.1f %10.1f\n", "first paint after the push", medianOf(empty, &Round::paint),
                medianOf(full, &Round::paint));
    std::printf("%-44s %10.1f %10.1f %10d\n", "JSON + initStores + paint",
                medianOf(empty, &Round::json) + medianOf(empty, &Round::push) + medianOf(empty, &Round::paint),
                medianOf(full, &Round::json) + medianOf(full, &Round::push) + medianOf(full, &Round::paint), 1000);
    std::printf("%-44s %10d %10d\n", "single markers in view", empty.back().single, full.back().single);
    std::printf("%-44s %10d %10d\n", "clusters in view", empty.back().clusters, full.back().clusters);
    return 0;
}
