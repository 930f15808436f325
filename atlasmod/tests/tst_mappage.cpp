// The bundled map page in a real map dialog, with no network: the stores as markers with
// their names over the country outlines, fitted into view, clustered when close, and a note
// when there is nothing to show or something could not be shown.
#include "hostdatafile.h"
#include "mapbusiness.h"
#include "mapviewerdlg.h"
#include "maptestsupport.h"
#include "storedata.h"

#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QWebPage>
#include <QtTest>

using namespace MapTestSupport;
using ATLASMOD_MODULE::MapBusiness;
using ATLASMOD_MODULE::MapViewerDlg;
using TERN_DATA_MODULE::Tern_StoreInfo;

namespace {

// Keeps the address of every request the page makes.
class RecordingNetwork : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QList<QUrl> requested;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        requested << request.url();
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

class TestMapPage : public QObject
{
    Q_OBJECT

private slots:
    void demoStoresShowOfflineAsMarkers();
    void emptyListShowsTheWorldWithANote();
    void notesFollowTheLocale_data();
    void notesFollowTheLocale();
    void closeStoresAreClustered();
    void mapPansAndZooms();
    void namesAreShownAsText();
    void storesWithoutValidCoordinatesAreCounted();
    void unreadableListShowsANote();
    void manyStoresKeepTheHostResponsive();
    void laterListReplacesOneStillLoading_data();
    void laterListReplacesOneStillLoading();

private:
    // A shown map dialog on the bundled page with the host's open stores pushed to it.
    void openMap(MapViewerDlg& dlg, RecordingNetwork* network = nullptr);
    // Statements that end on a Leaflet object are written with `void`: the view would turn
    // the whole object graph into a QVariant.
    QVariant js(MapViewerDlg& dlg, const QString& script) { return evaluate(mapViewer(&dlg), script); }
    bool markerShown(MapViewerDlg& dlg, const QString& name);
};

void TestMapPage::openMap(MapViewerDlg& dlg, RecordingNetwork* network)
{
    if (network)
        mapViewer(&dlg)->page()->setNetworkAccessManager(network);
    dlg.resize(900, 700);
    dlg.show();
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 1);
    // The markers are built in slices after initStores() has returned.
    QTRY_VERIFY(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool());
}

bool TestMapPage::markerShown(MapViewerDlg& dlg, const QString& name)
{
    const QString script = QStringLiteral(
        "(function (name) {"
        "  var stores = document.querySelectorAll('.leaflet-marker-pane .atlas-store');"
        "  for (var i = 0; i < stores.length; ++i)"
        "    if (stores[i].title === name && stores[i].querySelector('.atlas-name').textContent === name) return true;"
        "  return false;"
        "})(%1)").arg(ZOCOMMON::ZoWebView::jsStringLiteral(name));
    return js(dlg, script).toBool();
}

void TestMapPage::demoStoresShowOfflineAsMarkers()
{
    QString error;
    QVERIFY2(TERN_DATA_MODULE::HostDataFile::load(QStringLiteral(DEMO_SITES_FILE), &error), qPrintable(error));
    const QVector<Tern_StoreInfo> stores = TERN_DATA_MODULE::StoreData::_instance().getAllOpenedStoresInfo();
    QVERIFY(stores.size() >= 3);

    MapViewerDlg dlg;
    RecordingNetwork network;
    openMap(dlg, &network);

    // Everything came from files installed beside the program: Leaflet, the cluster plug-in
    // and the outlines among them.
    QVERIFY(!network.requested.isEmpty());
    QStringList files;
    for (const QUrl& url : network.requested) {
        QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toString()));
        files << url.fileName();
    }
    for (const char* file : {"leaflet.js", "leaflet.markercluster.js", "outlines.js", "atlasmap.js"})
        QVERIFY2(files.contains(QLatin1String(file)), file);
    QVERIFY2(js(dlg, QStringLiteral("document.querySelectorAll('.leaflet-overlay-pane path').length")).toInt() > 100,
             "the country outlines are drawn");
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), stores.size());
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.note()")).toString(), QString());

    auto at = [](const Tern_StoreInfo& info) {
        return QStringLiteral("[%1, %2]").arg(info.latitude, 0, 'f', 6).arg(info.longitude, 0, 'f', 6);
    };
    for (const Tern_StoreInfo& info : stores) {
        QVERIFY2(js(dlg, QStringLiteral("atlasMap.map.getBounds().contains(%1)").arg(at(info))).toBool(),
                 qPrintable(info.storeName + QStringLiteral(" is in the fitted view")));
    }
    // Close up every store stands on its own, its name beside its pin.
    for (const Tern_StoreInfo& info : stores) {
        js(dlg, QStringLiteral("void atlasMap.map.setView(%1, atlasMap.map.getMaxZoom(), {animate: false})").arg(at(info)));
        QVERIFY2(markerShown(dlg, info.storeName), qPrintable(info.storeName));
    }
}

void TestMapPage::emptyListShowsTheWorldWithANote()
{
    openStores({});
    MapViewerDlg dlg;
    openMap(dlg);
    QVERIFY(!js(dlg, QStringLiteral("atlasMap.note()")).toString().isEmpty());
    QCOMPARE(js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store, .marker-cluster').length")).toInt(), 0);
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.getBounds().contains([[-50, -150], [60, 150]])")).toBool());
}

void TestMapPage::notesFollowTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("note");
    QTest::newRow("english") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("No stores to show");
    QTest::newRow("chinese") << QLocale(QLocale::Chinese, QLocale::China) << QString::fromUtf8("没有可显示的门店");
}

void TestMapPage::notesFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, note);
    const QLocale previous;
    QLocale::setDefault(locale);
    openStores({});
    MapViewerDlg dlg;
    openMap(dlg);
    QLocale::setDefault(previous);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.note()")).toString(), note);
}

void TestMapPage::closeStoresAreClustered()
{
    // 200 stores within a few kilometres, and one far away.
    QVector<Tern_StoreInfo> stores;
    for (int i = 0; i < 200; ++i)
        stores << store(QStringLiteral("near-%1").arg(i), QStringLiteral("Near %1").arg(i),
                        121.47 + (i % 20) * 0.002, 31.23 + (i / 20) * 0.002);
    stores << store(QStringLiteral("far"), QStringLiteral("Far"), 87.6, 43.8);
    openStores(stores);
    MapViewerDlg dlg;
    openMap(dlg);

    const int clusters = js(dlg, QStringLiteral("document.querySelectorAll('.marker-cluster').length")).toInt();
    const int single = js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store').length")).toInt();
    QVERIFY(clusters >= 1);
    QVERIFY(single < 50);
    // Every store is in view: the clusters' counts and the single markers add up.
    const int counted = js(dlg, QStringLiteral(
        "Array.prototype.reduce.call(document.querySelectorAll('.marker-cluster'),"
        " function (sum, el) { return sum + Number(el.textContent); }, 0)")).toInt();
    QCOMPARE(counted + single, stores.size());
    QVERIFY(markerShown(dlg, QStringLiteral("Far")));
}

void TestMapPage::mapPansAndZooms()
{
    openStores({store(QStringLiteral("a"), QStringLiteral("A"), 2.35, 48.86),
                store(QStringLiteral("b"), QStringLiteral("B"), 13.40, 52.52)});
    MapViewerDlg dlg;
    openMap(dlg);
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.dragging.enabled() && atlasMap.map.scrollWheelZoom.enabled()")).toBool());
    const int zoom = js(dlg, QStringLiteral("atlasMap.map.getZoom()")).toInt();
    js(dlg, QStringLiteral("document.querySelector('.leaflet-control-zoom-in').click()"));
    QTRY_COMPARE(js(dlg, QStringLiteral("atlasMap.map.getZoom()")).toInt(), zoom + 1);
    const QString before = js(dlg, QStringLiteral("atlasMap.map.getCenter().toString()")).toString();
    js(dlg, QStringLiteral("void atlasMap.map.panBy([200, 100], {animate: false})"));
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.getCenter().toString()")).toString() != before);
}

void TestMapPage::namesAreShownAsText()
{
    const QString name = QStringLiteral("<img src=x onerror=\"window.hacked=1\"><b>Shop & Co</b>");
    openStores({store(QStringLiteral("x"), name, 114.06, 22.54)});
    MapViewerDlg dlg;
    openMap(dlg);
    QVERIFY(markerShown(dlg, name));
    QCOMPARE(js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store img, .atlas-store b').length")).toInt(), 0);
    QCOMPARE(js(dlg, QStringLiteral("typeof window.hacked")).toString(), QStringLiteral("undefined"));
}

void TestMapPage::storesWithoutValidCoordinatesAreCounted()
{
    openStores({store(QStringLiteral("ok"), QStringLiteral("Good"), 120.15, 30.27),
                store(QStringLiteral("lat"), QStringLiteral("Beyond the pole"), 120.0, 95.0),
                store(QStringLiteral("nan"), QStringLiteral("Nowhere"), qQNaN(), 30.0)});
    MapViewerDlg dlg;
    openMap(dlg);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 1);
    QVERIFY(markerShown(dlg, QStringLiteral("Good")));
    QVERIFY(js(dlg, QStringLiteral("atlasMap.note()")).toString().contains(QLatin1Char('2')));
}

void TestMapPage::unreadableListShowsANote()
{
    openStores({store(QStringLiteral("ok"), QStringLiteral("Good"), 120.15, 30.27)});
    MapViewerDlg dlg;
    openMap(dlg);
    mapViewer(&dlg)->callJSFunction(QStringLiteral("initStores"), {QStringLiteral("{not json")});
    QTRY_VERIFY(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool());
    QVERIFY(!js(dlg, QStringLiteral("atlasMap.note()")).toString().isEmpty());
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 0);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 2);
}

void TestMapPage::manyStoresKeepTheHostResponsive()
{
    // 50,000 stores around 50 towns: the page builds their markers while the host's event
    // loop keeps turning; no single piece of the work holds it for long.
    const int count = 50000;
    QVector<Tern_StoreInfo> stores;
    stores.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int town = i % 50;
        stores << store(QStringLiteral("s%1").arg(i), QStringLiteral("Store %1").arg(i),
                        100.0 + town % 10 * 3 + (i / 50 % 100) * 0.004, 22.0 + town / 10 * 4 + (i / 5000) * 0.004);
    }
    openStores(stores);
    MapViewerDlg dlg;
    dlg.resize(900, 700);
    dlg.show();

    EventLoopWatch watch;
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    QTRY_VERIFY_WITH_TIMEOUT(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool(), 60000);
    QVERIFY2(watch.longestCpuMs() < 100,
             qPrintable(QStringLiteral("the event loop was held for %1 ms of processor time (%2 ms)")
                            .arg(watch.longestCpuMs()).arg(watch.longestMs())));
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), count);
}

void TestMapPage::laterListReplacesOneStillLoading_data()
{
    // When the second list comes: while the first is read and its markers made, or once the
    // first's markers are being clustered.
    QTest::addColumn<bool>("whileClustering");
    QTest::newRow("while making markers") << false;
    QTest::newRow("while clustering") << true;
}

void TestMapPage::laterListReplacesOneStillLoading()
{
    QFETCH(bool, whileClustering);
    QVector<Tern_StoreInfo> first;
    for (int i = 0; i < 20000; ++i)
        first << store(QStringLiteral("f%1").arg(i), QStringLiteral("First %1").arg(i), 10 + i % 100 * 0.01, 50 + i / 100 * 0.01);
    openStores(first);
    MapViewerDlg dlg;
    dlg.resize(900, 700);
    dlg.show();
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    if (whileClustering)
        QTRY_VERIFY(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt() > 0);
    QVERIFY(js(dlg, QStringLiteral("atlasMap.loading()")).toBool());

    const QVector<Tern_StoreInfo> second{store(QStringLiteral("a"), QStringLiteral("Second A"), 114.05, 22.55),
                                         store(QStringLiteral("b"), QStringLiteral("Second B"), 114.10, 22.60)};
    mapViewer(&dlg)->callJSFunction(QStringLiteral("initStores"), {MapViewerDlg::storesJson(second)});
    QTRY_VERIFY_WITH_TIMEOUT(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool(), 30000);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().map(function (m) { return m.storeGuid; }).sort().join()"))
                 .toString(),
             QStringLiteral("a,b"));
    QVERIFY(markerShown(dlg, QStringLiteral("Second A")));
    QVERIFY(markerShown(dlg, QStringLiteral("Second B")));
}

QTEST_MAIN(TestMapPage)
#include "tst_mappage.moc"
