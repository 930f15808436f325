// The bundled map page in a real map dialog, with no network: the stores as markers with
// their names over the country outlines, fitted into view, clustered when close, and a note
// when there is nothing to show or something could not be shown.
#include "hostdatafile.h"
#include "mapbusiness.h"
#include "mapviewerdlg.h"
#include "maptestsupport.h"
#include "storedata.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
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
    // Every URL that reaches createRequest, in the order the page asked for it; tests read it once
    // the load is over to see where each resource came from.
    QList<QUrl> requested;

protected:
    // Records the URL first, then hands the request on unchanged to the base class, so the page
    // loads as it would without the recorder.
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        requested << request.url();
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

// Each slot builds its own dialog on the bundled page; most first set the host's open stores with
// openStores(), so the list pushed to the page is known, then query the page's atlasMap object
// through js().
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
    void closeStoresFitAtCityScaleEachOnItsOwn();
    void labelsStayInViewAndApart_data();
    void labelsStayInViewAndApart();
    void longNamesAreElidedAndShownWhole();
    void storesBeyondTheMapsLatitudesAreNoted();
    void laterListReplacesOneStillLoading_data();
    void laterListReplacesOneStillLoading();

private:
    // A shown map dialog on the bundled page with the host's open stores pushed to it.
    void openMap(MapViewerDlg& dlg, RecordingNetwork* network = nullptr);
    // Statements that end on a Leaflet object are written with `void`: the view would turn
    // the whole object graph into a QVariant.
    QVariant js(MapViewerDlg& dlg, const QString& script) { return evaluate(mapViewer(&dlg), script); }
    // True only for a single store marker, not a cluster, whose title and visible label both equal
    // the name.
    bool markerShown(MapViewerDlg& dlg, const QString& name);
    // The stores drawn on their own: their names, the pins' and the shown labels' boxes in
    // the map's coordinates (a null label box: the label is hidden).
    struct DrawnStore
    {
        QString name;
        QRectF pin;
        QRectF label;
    };
    // Only single markers in the marker pane are listed; stores inside a cluster do not appear.
    QVector<DrawnStore> drawnStores(MapViewerDlg& dlg);
};

// The fixed 900 by 700 size gives every test the same view to fit into and lay labels out in. The
// network manager is set before loadMap(), so the page's first request is already recorded.
void TestMapPage::openMap(MapViewerDlg& dlg, RecordingNetwork* network)
{
    if (network)
        mapViewer(&dlg)->page()->setNetworkAccessManager(network);
    dlg.resize(900, 700);
    dlg.show();
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    // received counts the lists the page has been given; waiting for exactly one shows the dialog
    // pushed the stores once after the load.
    QTRY_COMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 1);
    // The markers are built in slices after initStores() has returned.
    QTRY_VERIFY(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool());
}

bool TestMapPage::markerShown(MapViewerDlg& dlg, const QString& name)
{
    // The name goes in through jsStringLiteral as a JavaScript string, not pasted into the source.
    // Matching on textContent means a name with tags only matches if the marker shows it as plain
    // text.
    const QString script = QStringLiteral(
        "(function (name) {"
        "  var stores = document.querySelectorAll('.leaflet-marker-pane .atlas-store');"
        "  for (var i = 0; i < stores.length; ++i)"
        "    if (stores[i].title === name && stores[i].querySelector('.atlas-name').textContent === name) return true;"
        "  return false;"
        "})(%1)").arg(ZOCOMMON::ZoWebView::jsStringLiteral(name));
    // An invalid or non-boolean result converts to false, so a failing script reads as no marker.
    return js(dlg, script).toBool();
}

QVector<TestMapPage::DrawnStore> TestMapPage::drawnStores(MapViewerDlg& dlg)
{
    // Boxes are measured from the map container's corner, so they compare directly with its
    // clientWidth and clientHeight; an element of zero width comes back as null. The list is
    // stringified in the page, so only one string crosses into the host.
    const QString script = QStringLiteral(
        "(function () {"
        "  var origin = atlasMap.map.getContainer().getBoundingClientRect();"
        "  function box(el) {"
        "    var r = el.getBoundingClientRect();"
        "    return r.width > 0 ? [r.left - origin.left, r.top - origin.top, r.width, r.height] : null;"
        "  }"
        "  return JSON.stringify(Array.prototype.map.call(document.querySelectorAll('.leaflet-marker-pane .atlas-store'),"
        "    function (el) {"
        "      return { name: el.title, pin: box(el.querySelector('.atlas-pin')), label: box(el.querySelector('.atlas-name')) };"
        "    }));"
        "})()");
    // A JSON null turns into an empty array and so a null QRectF, the value DrawnStore::label uses
    // for a hidden label; a box such as [10, 20, 30, 12] becomes QRectF(10, 20, 30, 12).
    auto rect = [](const QJsonValue& value) {
        const QJsonArray box = value.toArray();
        return box.isEmpty() ? QRectF() : QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
    };
    QVector<DrawnStore> stores;
    // If the script fails, the string is empty, fromJson yields a null document and array() an
    // empty one, so the caller gets no stores.
    const QJsonArray array = QJsonDocument::fromJson(js(dlg, script).toString().toUtf8()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        stores.append({object.value(QStringLiteral("name")).toString(), rect(object.value(QStringLiteral("pin"))),
                       rect(object.value(QStringLiteral("label")))});
    }
    return stores;
}

// Takes its stores from the demo sites file instead of openStores(), so the page gets whatever
// that host data holds; the test requires at least three of them.
void TestMapPage::demoStoresShowOfflineAsMarkers()
{
    QString error;
    // The load reports its reason through error, which becomes the failure message.
    QVERIFY2(TERN_DATA_MODULE::HostDataFile::load(QStringLiteral(DEMO_SITES_FILE), &error), qPrintable(error));
    const QVector<Tern_StoreInfo> stores = TERN_DATA_MODULE::StoreData::_instance().getAllOpenedStoresInfo();
    QVERIFY(stores.size() >= 3);

    MapViewerDlg dlg;
    RecordingNetwork network;
    openMap(dlg, &network);

    // Everything came from files installed beside the program: Leaflet, the cluster plug-in
    // and the outlines among them.
    QVERIFY(!network.requested.isEmpty());
    // Only file names are collected, so the check of the four scripts does not depend on where the
    // program is installed.
    QStringList files;
    // Each request has to point to a local file that exists; any other address fails with that URL
    // as the message.
    for (const QUrl& url : network.requested) {
        QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toString()));
        files << url.fileName();
    }
    for (const char* file : {"leaflet.js", "leaflet.markercluster.js", "outlines.js", "atlasmap.js"})
        QVERIFY2(files.contains(QLatin1String(file)), file);
    // More than 100 paths in the overlay pane is taken as the outlines being drawn; markers sit in
    // the marker pane and do not count.
    QVERIFY2(js(dlg, QStringLiteral("document.querySelectorAll('.leaflet-overlay-pane path').length")).toInt() > 100,
             "the country outlines are drawn");
    // The cluster group holds one layer per store, so this count equals the number of stores even
    // when they are drawn as clusters.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), stores.size());
    // An empty note means no store was left out.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.note()")).toString(), QString());

    // Formats [latitude, longitude] with six decimals, the order Leaflet's contains() and
    // setView() take.
    auto at = [](const Tern_StoreInfo& info) {
        return QStringLiteral("[%1, %2]").arg(info.latitude, 0, 'f', 6).arg(info.longitude, 0, 'f', 6);
    };
    for (const Tern_StoreInfo& info : stores) {
        QVERIFY2(js(dlg, QStringLiteral("atlasMap.map.getBounds().contains(%1)").arg(at(info))).toBool(),
                 qPrintable(info.storeName + QStringLiteral(" is in the fitted view")));
    }
    // Close up every store stands on its own, its name beside its pin.
    for (const Tern_StoreInfo& info : stores) {
        // At the maximum zoom each store has to stand alone; animate false makes the view change
        // take effect before markerShown runs, and void keeps the Leaflet map from being returned.
        js(dlg, QStringLiteral("void atlasMap.map.setView(%1, atlasMap.map.getMaxZoom(), {animate: false})").arg(at(info)));
        QVERIFY2(markerShown(dlg, info.storeName), qPrintable(info.storeName));
    }
}

void TestMapPage::emptyListShowsTheWorldWithANote()
{
    // An empty list is still pushed to the page; it must lead to the note, not a blank map.
    openStores({});
    MapViewerDlg dlg;
    openMap(dlg);
    QVERIFY(!js(dlg, QStringLiteral("atlasMap.note()")).toString().isEmpty());
    QCOMPARE(js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store, .marker-cluster').length")).toInt(), 0);
    // The fallback view has to cover latitudes -50 to 60 and longitudes -150 to 150, almost the
    // whole inhabited world.
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.getBounds().contains([[-50, -150], [60, 150]])")).toBool());
}

void TestMapPage::notesFollowTheLocale_data()
{
    // Each row pairs a default locale with the note the page must show when it gets no stores.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("note");
    QTest::newRow("english") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("No stores to show");
    QTest::newRow("chinese") << QLocale(QLocale::Chinese, QLocale::China) << QString::fromUtf8("没有可显示的门店");
}

void TestMapPage::notesFollowTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, note);
    // A default-constructed QLocale copies the current default, so it can be put back afterwards.
    const QLocale previous;
    QLocale::setDefault(locale);
    openStores({});
    MapViewerDlg dlg;
    openMap(dlg);
    // The default is restored once the page is open and before the comparison, so a failed
    // QCOMPARE does not leave it changed; the note has to keep the language it was made in.
    QLocale::setDefault(previous);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.note()")).toString(), note);
}

void TestMapPage::closeStoresAreClustered()
{
    // 200 stores within a few kilometres, and one far away.
    QVector<Tern_StoreInfo> stores;
    // i % 20 and i / 20 place the 200 stores on a 20 by 10 grid with steps of 0.002 degrees, so
    // the grid spans only 0.038 by 0.018 degrees.
    for (int i = 0; i < 200; ++i)
        stores << store(QStringLiteral("near-%1").arg(i), QStringLiteral("Near %1").arg(i),
                        121.47 + (i % 20) * 0.002, 31.23 + (i / 20) * 0.002);
    // Far from the grid, so it is expected to stay a single marker.
    stores << store(QStringLiteral("far"), QStringLiteral("Far"), 87.6, 43.8);
    openStores(stores);
    MapViewerDlg dlg;
    openMap(dlg);

    const int clusters = js(dlg, QStringLiteral("document.querySelectorAll('.marker-cluster').length")).toInt();
    const int single = js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store').length")).toInt();
    QVERIFY(clusters >= 1);
    // Fewer than 50 single markers means most of the 200 close stores went into clusters.
    QVERIFY(single < 50);
    // Every store is in view: the clusters' counts and the single markers add up.
    const int counted = js(dlg, QStringLiteral(
        "Array.prototype.reduce.call(document.querySelectorAll('.marker-cluster'),"
        " function (sum, el) { return sum + Number(el.textContent); }, 0)")).toInt();
    // Each cluster icon's text is read as its count; together with the single markers they must
    // come to 201.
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
    // Clicks Leaflet's zoom-in control through the page; QTRY waits because the zoom step may be
    // animated.
    js(dlg, QStringLiteral("document.querySelector('.leaflet-control-zoom-in').click()"));
    QTRY_COMPARE(js(dlg, QStringLiteral("atlasMap.map.getZoom()")).toInt(), zoom + 1);
    // The centre is compared as Leaflet's text form, which is enough to see that it moved.
    const QString before = js(dlg, QStringLiteral("atlasMap.map.getCenter().toString()")).toString();
    // Pans by 200 by 100 pixels at once, without animation, so the new centre can be read straight
    // away.
    js(dlg, QStringLiteral("void atlasMap.map.panBy([200, 100], {animate: false})"));
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.getCenter().toString()")).toString() != before);
}

void TestMapPage::namesAreShownAsText()
{
    // The name carries an img tag with an onerror handler, a bold tag and an ampersand; all of it
    // must appear as text.
    const QString name = QStringLiteral("<img src=x onerror=\"window.hacked=1\"><b>Shop & Co</b>");
    openStores({store(QStringLiteral("x"), name, 114.06, 22.54)});
    MapViewerDlg dlg;
    openMap(dlg);
    QVERIFY(markerShown(dlg, name));
    // No img or b element may exist in any store marker, so the markup was never parsed.
    QCOMPARE(js(dlg, QStringLiteral("document.querySelectorAll('.atlas-store img, .atlas-store b').length")).toInt(), 0);
    // The onerror handler never ran, so window.hacked was never set.
    QCOMPARE(js(dlg, QStringLiteral("typeof window.hacked")).toString(), QStringLiteral("undefined"));
}

void TestMapPage::storesWithoutValidCoordinatesAreCounted()
{
    // Only the first store has usable coordinates: the second has 95 degrees, past any latitude,
    // and the third a NaN.
    openStores({store(QStringLiteral("ok"), QStringLiteral("Good"), 120.15, 30.27),
                store(QStringLiteral("lat"), QStringLiteral("Beyond the pole"), 120.0, 95.0),
                store(QStringLiteral("nan"), QStringLiteral("Nowhere"), qQNaN(), 30.0)});
    MapViewerDlg dlg;
    openMap(dlg);
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 1);
    QVERIFY(markerShown(dlg, QStringLiteral("Good")));
    // The note has to report the two stores left out; only the digit is checked, so any wording or
    // language passes.
    QVERIFY(js(dlg, QStringLiteral("atlasMap.note()")).toString().contains(QLatin1Char('2')));
}

void TestMapPage::unreadableListShowsANote()
{
    openStores({store(QStringLiteral("ok"), QStringLiteral("Good"), 120.15, 30.27)});
    MapViewerDlg dlg;
    openMap(dlg);
    // A second list, not valid JSON, is pushed by hand after the first has been drawn.
    mapViewer(&dlg)->callJSFunction(QStringLiteral("initStores"), {QStringLiteral("{not json")});
    QTRY_VERIFY(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool());
    QVERIFY(!js(dlg, QStringLiteral("atlasMap.note()")).toString().isEmpty());
    // The unreadable list replaces the good one: no markers remain, not the old list's.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 0);
    // received counts both pushes, the unreadable one included.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 2);
}

void TestMapPage::manyStoresKeepTheHostResponsive()
{
    // 50,000 stores around 50 towns: the page builds their markers while the host's event
    // loop keeps turning; no single piece of the work holds it for long.
    const int count = 50000;
    QVector<Tern_StoreInfo> stores;
    stores.reserve(count);
    // i % 50 picks one of 50 towns on a 10 by 5 grid, 3 and 4 degrees apart; within a town, i / 50
    // % 100 and i / 5000 give 1000 stores on a 100 by 10 grid with steps of 0.004.
    for (int i = 0; i < count; ++i) {
        const int town = i % 50;
        stores << store(QStringLiteral("s%1").arg(i), QStringLiteral("Store %1").arg(i),
                        100.0 + town % 10 * 3 + (i / 50 % 100) * 0.004, 22.0 + town / 10 * 4 + (i / 5000) * 0.004);
    }
    openStores(stores);
    MapViewerDlg dlg;
    // openMap() is not used here, so the watch can start before the load.
    dlg.resize(900, 700);
    dlg.show();

    // Started before loadMap(), so it covers the page load, the push and all marker building.
    EventLoopWatch watch;
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    QTRY_COMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 1);
    // Building 50,000 markers is given up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool(), 60000);
    // Processor time, not elapsed time, has to stay under 100 ms; the elapsed figure only appears
    // in the failure message.
    QVERIFY2(watch.longestCpuMs() < 100,
             qPrintable(QStringLiteral("the event loop was held for %1 ms of processor time (%2 ms)")
                            .arg(watch.longestCpuMs()).arg(watch.longestMs())));
    // Every one of the 50,000 stores ends up in the cluster group.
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
    // 20,000 stores on a 100 by 200 grid with steps of 0.01, enough for the first load to still be
    // running when the second list arrives.
    for (int i = 0; i < 20000; ++i)
        first << store(QStringLiteral("f%1").arg(i), QStringLiteral("First %1").arg(i), 10 + i % 100 * 0.01, 50 + i / 100 * 0.01);
    openStores(first);
    MapViewerDlg dlg;
    dlg.resize(900, 700);
    dlg.show();
    dlg.loadMap(MapBusiness::defaultMapPageUrl());
    QVERIFY(waitForLoad(mapViewer(&dlg)));
    QTRY_COMPARE(js(dlg, QStringLiteral("atlasMap.received.length")).toInt(), 1);
    // Waiting until the cluster group holds some layers puts the second push into the clustering
    // stage; without it the push lands while markers are still being made.
    if (whileClustering)
        QTRY_VERIFY(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt() > 0);
    // The first list must still be loading here, or the case would only test an ordinary
    // replacement.
    QVERIFY(js(dlg, QStringLiteral("atlasMap.loading()")).toBool());

    const QVector<Tern_StoreInfo> second{store(QStringLiteral("a"), QStringLiteral("Second A"), 114.05, 22.55),
                                         store(QStringLiteral("b"), QStringLiteral("Second B"), 114.10, 22.60)};
    // Pushes the second list in the format storesJson() produces.
    mapViewer(&dlg)->callJSFunction(QStringLiteral("initStores"), {MapViewerDlg::storesJson(second)});
    QTRY_VERIFY_WITH_TIMEOUT(!js(dlg, QStringLiteral("atlasMap.loading()")).toBool(), 30000);
    // Only the second list's guids may remain, sorted and joined as a,b, with none of the 20,000
    // first ones.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().map(function (m) { return m.storeGuid; }).sort().join()"))
                 .toString(),
             QStringLiteral("a,b"));
    QVERIFY(markerShown(dlg, QStringLiteral("Second A")));
    QVERIFY(markerShown(dlg, QStringLiteral("Second B")));
}

void TestMapPage::closeStoresFitAtCityScaleEachOnItsOwn()
{
    // Three stores within a kilometre: the fit stops at city scale, where the country
    // outlines still mean something, and every store shows as a pin of its own.
    openStores({store(QStringLiteral("a"), QStringLiteral("Nanjing Road"), 121.4737, 31.2304),
                store(QStringLiteral("b"), QStringLiteral("People's Square"), 121.4760, 31.2330),
                store(QStringLiteral("c"), QStringLiteral("Bund"), 121.4790, 31.2290)});
    MapViewerDlg dlg;
    openMap(dlg);
    const int zoom = js(dlg, QStringLiteral("atlasMap.map.getZoom()")).toInt();
    // Zoom levels 8 to 11 are taken as city scale; the failure message shows the level reached.
    QVERIFY2(zoom >= 8 && zoom <= 11, qPrintable(QString::number(zoom)));
    // Spread out around their place: no pin covers another.
    const QVector<DrawnStore> drawn = drawnStores(dlg);
    // All three stores have to be drawn as single markers, none held in a cluster.
    QCOMPARE(drawn.size(), 3);
    // Checks every pair of pins once; for three stores that is three pairs.
    for (int i = 0; i < drawn.size(); ++i) {
        for (int j = i + 1; j < drawn.size(); ++j)
            QVERIFY2(!drawn[i].pin.intersects(drawn[j].pin), qPrintable(drawn[i].name + QStringLiteral(" on ") + drawn[j].name));
    }
}

void TestMapPage::labelsStayInViewAndApart_data()
{
    QTest::addColumn<QVector<Tern_StoreInfo>>("stores");
    // Wuhan's name reached over Shanghai's pin; the names at the right edge were cut off.
    QTest::newRow("cities of eastern China") << QVector<Tern_StoreInfo>{
        store(QStringLiteral("wh"), QString::fromUtf8("武汉江汉路旗舰店 Wuhan Jianghan Road"), 114.30, 30.59),
        store(QStringLiteral("sh"), QString::fromUtf8("上海南京路店 Shanghai"), 121.47, 31.23),
        store(QStringLiteral("hz"), QString::fromUtf8("杭州西湖店 Hangzhou West Lake"), 120.15, 30.27),
        store(QStringLiteral("nj"), QString::fromUtf8("南京新街口店 Nanjing"), 118.80, 32.06),
        store(QStringLiteral("hf"), QString::fromUtf8("合肥店 Hefei"), 117.23, 31.82),
        store(QStringLiteral("sz"), QString::fromUtf8("苏州观前街店 Suzhou"), 120.62, 31.30),
        store(QStringLiteral("cs"), QString::fromUtf8("长沙五一广场店 Changsha"), 112.94, 28.23)};
    // 12 stores 0.004 degrees apart along one coordinate and staggered by 0.001 in the other, so
    // neighbours are close enough for their long names to collide.
    QVector<Tern_StoreInfo> row;
    for (int i = 0; i < 12; ++i)
        row << store(QStringLiteral("r%1").arg(i), QStringLiteral("Store number %1 on the long street").arg(i),
                     116.30 + i * 0.004, 39.90 + (i % 2) * 0.001);
    QTest::newRow("a street of stores") << row;
}

void TestMapPage::labelsStayInViewAndApart()
{
    QFETCH(QVector<Tern_StoreInfo>, stores);
    openStores(stores);
    MapViewerDlg dlg;
    openMap(dlg);
    // The container's inner size, in the same coordinates as the boxes from drawnStores().
    const QSizeF view(js(dlg, QStringLiteral("atlasMap.map.getContainer().clientWidth")).toDouble(),
                      js(dlg, QStringLiteral("atlasMap.map.getContainer().clientHeight")).toDouble());
    const QVector<DrawnStore> drawn = drawnStores(dlg);
    QCOMPARE(drawn.size(), stores.size());
    int labelled = 0;
    for (const DrawnStore& store : drawn) {
        // A hidden label cannot be cut off or overlap anything, so it is skipped.
        if (store.label.isNull())
            continue;
        ++labelled;
        QVERIFY2(QRectF(QPointF(0, 0), view).contains(store.label), qPrintable(store.name + QStringLiteral(" is cut off")));
        for (const DrawnStore& other : drawn) {
            // The store is skipped by address, so its own pin is not counted against its label.
            if (&other == &store)
                continue;
            QVERIFY2(!store.label.intersects(other.pin), qPrintable(store.name + QStringLiteral(" covers the pin of ") + other.name));
            QVERIFY2(other.label.isNull() || !store.label.intersects(other.label),
                     qPrintable(store.name + QStringLiteral(" overlaps ") + other.name));
        }
    }
    // At least two labels have to be shown, so hiding all but one cannot pass.
    QVERIFY(labelled >= 2);
}

void TestMapPage::longNamesAreElidedAndShownWhole()
{
    // The phrase is 21 characters, so 70 repeats make 1470 and left(1500) keeps them all.
    const QString name = QStringLiteral("Very long store name ").repeated(70).left(1500);
    openStores({store(QStringLiteral("long"), name, 114.06, 22.54)});
    MapViewerDlg dlg;
    openMap(dlg);
    const QVector<DrawnStore> drawn = drawnStores(dlg);
    QCOMPARE(drawn.size(), 1);
    // The marker's title keeps the full name even though its label is elided.
    QCOMPARE(drawn[0].name, name);
    QVERIFY2(drawn[0].label.width() < 250, "the label is elided");
    // The height of the elided one-line label is the reference for the expanded checks below.
    const double lineHeight = drawn[0].label.height();

    // Hovering over the pin shows the whole name, wrapped within the view.
    const QPoint pin = drawn[0].pin.center().toPoint();
    const double viewWidth = js(dlg, QStringLiteral("atlasMap.map.getContainer().clientWidth")).toDouble();
    // The pointer leaves as a hand moves it, through more than one point: QtWebKit takes
    // the first move after a click as still over the pin.
    auto leave = [&] {
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(mapViewer(&dlg), pin + QPoint(0, 50 * step));
    };
    QTest::mouseMove(mapViewer(&dlg), pin);
    // More than three lines' height means the whole name is shown wrapped.
    QTRY_VERIFY(drawnStores(dlg)[0].label.height() > 3 * lineHeight);
    QVERIFY(drawnStores(dlg)[0].label.width() < viewWidth);
    leave();
    QTRY_COMPARE(drawnStores(dlg)[0].label.height(), lineHeight);

    // A tap shows it too, and it stays when the pointer leaves, until the next tap (not so
    // soon that the two make a double click).
    QTest::mouseClick(mapViewer(&dlg), Qt::LeftButton, Qt::NoModifier, pin);
    leave();
    QTRY_VERIFY(drawnStores(dlg)[0].label.height() > 3 * lineHeight);
    // The second click comes doubleClickInterval plus 100 ms after the first, so it is not read as
    // a double click.
    QTest::mouseClick(mapViewer(&dlg), Qt::LeftButton, Qt::NoModifier, pin, QApplication::doubleClickInterval() + 100);
    leave();
    QTRY_COMPARE(drawnStores(dlg)[0].label.height(), lineHeight);
}

void TestMapPage::storesBeyondTheMapsLatitudesAreNoted()
{
    // Valid coordinates, but north or south of what the map projection can show.
    openStores({store(QStringLiteral("ok"), QStringLiteral("Good"), 120.15, 30.27),
                store(QStringLiteral("n"), QStringLiteral("North Pole"), 0, 90),
                store(QStringLiteral("s"), QStringLiteral("Near the South Pole"), 10, -86.5),
                store(QStringLiteral("bad"), QStringLiteral("Nowhere"), 200, 10)});
    MapViewerDlg dlg;
    openMap(dlg);
    // Of the four stores only Good is drawn.
    QCOMPARE(js(dlg, QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 1);
    const QStringList note = js(dlg, QStringLiteral("atlasMap.note()")).toString().split(QLatin1Char('\n'));
    // Two lines: one for the stores beyond the latitudes Leaflet's Web Mercator projection covers,
    // about 85 degrees north or south, and one for the store with an impossible coordinate.
    QCOMPARE(note.size(), 2);
    // '2 ' finds the line counting the two polar stores and '1 ' the line counting the bad one;
    // each has to match exactly one line.
    QVERIFY2(note.filter(QStringLiteral("2 ")).size() == 1, qPrintable(note.join(QLatin1Char('|'))));
    QVERIFY2(note.filter(QStringLiteral("1 ")).size() == 1, qPrintable(note.join(QLatin1Char('|'))));
    // The view is fitted to the store it shows, not stretched towards the poles.
    QVERIFY(js(dlg, QStringLiteral("atlasMap.map.getZoom()")).toInt() >= 8);
}

// Creates the application the web view needs and runs each private slot in turn.
QTEST_MAIN(TestMapPage)
#include "tst_mappage.moc"
