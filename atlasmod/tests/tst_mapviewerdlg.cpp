// MapViewerDlg with a real web view: what initStores() receives, when it is called, and how
// the maximise button and a double click keep the window state, the button and the margins
// in step.
#include "mapbusiness.h"
#include "mapviewerdlg.h"
#include "maptestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace MapTestSupport;
using ATLASMOD_MODULE::MapViewerDlg;
using TERN_DATA_MODULE::Tern_StoreInfo;

// Most tests load the recorder page from the temporary directory, so initStores() calls are
// counted without the bundled map page; dialogsLoadingAtOnceEachGetTheList uses the bundled page
// instead.
class TestMapViewerDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formAsTheHostExpects();
    void initStoresGetsEveryStoreWithFourMembers();
    void initStoresGetsAnEmptyArrayWithoutStores();
    void storesJsonIsTheIndentedDocument_data();
    void storesJsonIsTheIndentedDocument();
    void everyLoadPushesOnce();
    void dialogsLoadingAtOnceEachGetTheList();
    void failedLoadGetsNothing();
    void maximiseButtonAndDoubleClickAgree_data();
    void maximiseButtonAndDoubleClickAgree();
    void closeButtonHides();

private:
    // Lives as long as the test object, so the pages written in initTestCase() are there for every
    // test; QTemporaryDir removes it on destruction.
    QTemporaryDir m_pages;
    // Address of the recorder page written into m_pages.
    QUrl m_recorder;
};

// Runs once before all tests and fails them all if the directory or the recorder page cannot be
// made.
void TestMapViewerDlg::initTestCase()
{
    QVERIFY(m_pages.isValid());
    m_recorder = writeRecorderPage(m_pages.path());
    QVERIFY(m_recorder.isValid());
}

void TestMapViewerDlg::formAsTheHostExpects()
{
    MapViewerDlg dlg;
    // The default size and colour the dialog has on construction, before it is shown.
    QCOMPARE(dlg.size(), QSize(618, 501));
    QVERIFY(!dlg.parent());
    QCOMPARE(dlg.color(), QColor(QStringLiteral("#2b2f3a")));
    QVERIFY(dlg.hasShadowFrame());
    auto* maxBt = dlg.findChild<QPushButton*>(QStringLiteral("maxBt"));
    auto* closeBt = dlg.findChild<QPushButton*>(QStringLiteral("closeBt"));
    QVERIFY(maxBt && closeBt && mapViewer(&dlg));
    QVERIFY(maxBt->isCheckable());
    QVERIFY(!closeBt->isCheckable());
    QCOMPARE(maxBt->property("Tern_Main_MaxBt").toBool(), true);
    QCOMPARE(closeBt->property("Tern_maintitle_closebt").toBool(), true);
    QCOMPARE(maxBt->minimumSize(), QSize(31, 31));
    QCOMPARE(closeBt->maximumSize(), QSize(31, 31));
    // Nine pixels of margin while the dialog is not maximised, the same value the maximise test
    // expects.
    QCOMPARE(dlg.layout()->contentsMargins(), QMargins(9, 9, 9, 9));
}

void TestMapViewerDlg::initStoresGetsEveryStoreWithFourMembers()
{
    // The names test the transport: Chinese text, quotes, a backslash, a closing script tag and
    // markup, a U+2028 line separator and a character outside the Basic Multilingual Plane.
    const QVector<Tern_StoreInfo> stores{
        store(QStringLiteral("store-1"), QString::fromUtf8("北京朝阳门店"), 116.4615, 39.9087),
        store(QStringLiteral("store \"2\""), QStringLiteral("</script><b>\"Shop\" \\ 2</b>"), -0.1278, 51.5074),
        store(QStringLiteral("store-3"), QString::fromUtf16(u"line\u2028break \U0001F3EA"), 151.2093, -33.8688)};
    openStores(stores);
    MapViewerDlg dlg;
    dlg.show();
    dlg.loadMap(m_recorder);
    QVERIFY(waitForLoad(mapViewer(&dlg)));

    // Exactly one call, with one argument, and that argument a string, not an object.
    QTRY_COMPARE(evaluate(mapViewer(&dlg), QStringLiteral("received.length")).toInt(), 1);
    QCOMPARE(evaluate(mapViewer(&dlg), QStringLiteral("received[0].length")).toInt(), 1);
    QCOMPARE(evaluate(mapViewer(&dlg), QStringLiteral("typeof received[0][0]")).toString(), QStringLiteral("string"));
    const QString text = evaluate(mapViewer(&dlg), QStringLiteral("received[0][0]")).toString();
    // Qt's indented JSON puts each object of the array on its own lines with four spaces of
    // indent, so this fragment only appears in that format.
    QVERIFY2(text.contains(QStringLiteral("\n    {\n")), "the array is sent as an indented document");

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isArray());
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), stores.size());
    // QJsonObject::keys() returns keys in sorted order, so the list is written alphabetically.
    const QStringList members{QStringLiteral("lat"), QStringLiteral("lng"), QStringLiteral("storeGuid"),
                              QStringLiteral("storeName")};
    for (int i = 0; i < stores.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        QCOMPARE(object.keys(), members);
        QCOMPARE(object.value(QStringLiteral("storeGuid")).toString(), stores[i].storeGuid);
        QCOMPARE(object.value(QStringLiteral("storeName")).toString(), stores[i].storeName);
        QVERIFY(object.value(QStringLiteral("lng")).isDouble());
        QVERIFY(object.value(QStringLiteral("lat")).isDouble());
        QCOMPARE(object.value(QStringLiteral("lng")).toDouble(), stores[i].longitude);
        QCOMPARE(object.value(QStringLiteral("lat")).toDouble(), stores[i].latitude);
    }
}

// With no stores the page still gets a call, carrying an empty array rather than nothing.
void TestMapViewerDlg::initStoresGetsAnEmptyArrayWithoutStores()
{
    openStores({});
    MapViewerDlg dlg;
    dlg.show();
    dlg.loadMap(m_recorder);
    QVERIFY(waitForLoad(mapViewer(&dlg)));

    QTRY_COMPARE(evaluate(mapViewer(&dlg), QStringLiteral("received.length")).toInt(), 1);
    const QJsonDocument document =
        QJsonDocument::fromJson(evaluate(mapViewer(&dlg), QStringLiteral("received[0][0]")).toString().toUtf8());
    QVERIFY(document.isArray());
    QVERIFY(document.array().isEmpty());
}

void TestMapViewerDlg::storesJsonIsTheIndentedDocument_data()
{
    QTest::addColumn<QVector<Tern_StoreInfo>>("stores");
    QTest::newRow("none") << QVector<Tern_StoreInfo>{};
    QTest::newRow("one") << QVector<Tern_StoreInfo>{store(QStringLiteral("s-1"), QStringLiteral("One"), 121.47, 31.23)};
    // Quote, backslash and slash in the guid; tab, newline, return, backspace, form feed and the
    // control characters U+0001, U+001F and U+007F in the name.
    QTest::newRow("escapes") << QVector<Tern_StoreInfo>{
        store(QStringLiteral("\"q\" \\ /"), QString::fromUtf16(u"tab\tnl\ncr\rbs\bff\f\u0001\u001f\u007f"), 0, 0)};
    QTest::newRow("beyond ascii") << QVector<Tern_StoreInfo>{
        store(QStringLiteral("zh"), QString::fromUtf16(u"北京朝阳门店 \u2028\u2029 \U0001F3EA"), -0.1278, 51.5074)};
    // Edge values such as 180 and -90, -0.0, 1/3, 1e21, 2.5e-300, 1e15 and the doubles 2^53 and
    // -(2^53 + 2).
    QTest::newRow("numbers") << QVector<Tern_StoreInfo>{
        store(QStringLiteral("a"), QStringLiteral("A"), 180, -90), store(QStringLiteral("b"), QStringLiteral("B"), 1e-7, 123456789.125),
        store(QStringLiteral("c"), QStringLiteral("C"), -0.0, 1.0 / 3), store(QStringLiteral("d"), QStringLiteral("D"), 1e21, -2.5e-300),
        store(QStringLiteral("e"), QStringLiteral("E"), 123000, 100000), store(QStringLiteral("f"), QStringLiteral("F"), 10000, 0.0001),
        store(QStringLiteral("g"), QStringLiteral("G"), 1e-5, 0.00012), store(QStringLiteral("h"), QStringLiteral("H"), 1234567, 1e15),
        store(QStringLiteral("i"), QStringLiteral("I"), 9007199254740992.0, -9007199254740994.0)};
    QVector<Tern_StoreInfo> spread;
    for (int i = 0; i < 400; ++i) {
        // Odd rows scale by 1e-6, and 1.37^(i % 60) grows up to about 1.37^59, so values range
        // over many magnitudes; at i = 1 step is 1.37e-6.
        const double step = (i % 2 ? 1e-6 : 1.0) * std::pow(1.37, i % 60);
        spread << store(QString::number(i), QString::number(i), -180 + std::fmod(i * 1.8123457 + step, 360),
                        std::fmod(i * 0.7071 * step, 90) * (i % 3 ? 1 : -1));
    }
    QTest::newRow("spread of magnitudes") << spread;
    // NaN and both infinities have to come out exactly as QJsonDocument writes them.
    QTest::newRow("not finite") << QVector<Tern_StoreInfo>{
        store(QStringLiteral("n"), QStringLiteral("N"), qQNaN(), qInf()), store(QStringLiteral("i"), QStringLiteral("I"), -qInf(), 3)};
}

// Builds the expected array with QJsonObject and compares it line by line with storesJson(), so a
// mismatch reports the first differing line.
void TestMapViewerDlg::storesJsonIsTheIndentedDocument()
{
    QFETCH(QVector<Tern_StoreInfo>, stores);
    QJsonArray array;
    for (const Tern_StoreInfo& info : stores) {
        array.append(QJsonObject{{QStringLiteral("storeGuid"), info.storeGuid},
                                 {QStringLiteral("storeName"), info.storeName},
                                 {QStringLiteral("lng"), info.longitude},
                                 {QStringLiteral("lat"), info.latitude}});
    }
    QCOMPARE(MapViewerDlg::storesJson(stores).split('\n'), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)).split('\n'));
}

void TestMapViewerDlg::everyLoadPushesOnce()
{
    openStores({store(QStringLiteral("a"), QStringLiteral("A"), 10, 20)});
    MapViewerDlg first;
    MapViewerDlg second;
    first.show();
    second.show();
    first.loadMap(m_recorder);
    QVERIFY(waitForLoad(mapViewer(&first)));
    // recordedCalls counts initStores() calls made in that viewer's page.
    QTRY_COMPARE(recordedCalls(mapViewer(&first)), 1);
    // The second dialog has loaded nothing yet, so it has had no call.
    QCOMPARE(recordedCalls(mapViewer(&second)), 0);

    second.loadMap(m_recorder);
    QVERIFY(waitForLoad(mapViewer(&second)));
    QTRY_COMPARE(recordedCalls(mapViewer(&second)), 1);
    QCOMPARE(recordedCalls(mapViewer(&first)), 1);

    // A reload is a load of its own: the page, emptied, gets the list again.
    for (int reload = 2; reload <= 3; ++reload) {
        // recordedCalls keeps counting across reloads, while the page's own received list starts
        // over at one.
        mapViewer(&first)->reload();
        QVERIFY(waitForLoad(mapViewer(&first)));
        QTRY_COMPARE(recordedCalls(mapViewer(&first)), reload);
        QCOMPARE(evaluate(mapViewer(&first), QStringLiteral("received.length")).toInt(), 1);
    }
    // Reloading the first dialog never pushes to the second.
    QCOMPARE(recordedCalls(mapViewer(&second)), 1);
}

void TestMapViewerDlg::dialogsLoadingAtOnceEachGetTheList()
{
    // The bundled page, with its scripts and data files, in three dialogs at the same time:
    // each reports its load only once its own page is ready, and gets the list then.
    openStores({store(QStringLiteral("a"), QStringLiteral("A"), 10, 20), store(QStringLiteral("b"), QStringLiteral("B"), 11, 21)});
    // unique_ptr keeps each dialog at a fixed address as the vector grows, since the spies hold
    // pointers to their viewers.
    std::vector<std::unique_ptr<MapViewerDlg>> dialogs;
    std::vector<std::unique_ptr<QSignalSpy>> loads;
    for (int i = 0; i < 3; ++i) {
        dialogs.push_back(std::make_unique<MapViewerDlg>());
        loads.push_back(std::make_unique<QSignalSpy>(mapViewer(dialogs.back().get()), &TERN_BASE_MODULE::MapViewer::loadFinished));
        dialogs.back()->show();
        // All three loads are started before any is waited on, so they run at the same time.
        dialogs.back()->loadMap(ATLASMOD_MODULE::MapBusiness::defaultMapPageUrl());
    }
    for (size_t i = 0; i < dialogs.size(); ++i) {
        // size() is checked first because the signal may already have come while an earlier dialog
        // was waited on; wait() only catches a later one.
        QVERIFY(loads[i]->size() == 1 || loads[i]->wait(20000));
        QCOMPARE(loads[i]->size(), 1);
        // The signal's first argument is the success flag and must be true.
        QCOMPARE(loads[i]->first().first().toBool(), true);
        QTRY_COMPARE(evaluate(mapViewer(dialogs[i].get()), QStringLiteral("atlasMap.received.length")).toInt(), 1);
        // Both stores reach each dialog's cluster group.
        QTRY_COMPARE(evaluate(mapViewer(dialogs[i].get()), QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), 2);
    }
}

void TestMapViewerDlg::failedLoadGetsNothing()
{
    openStores({store(QStringLiteral("a"), QStringLiteral("A"), 10, 20)});
    MapViewerDlg dlg;
    dlg.show();
    TERN_BASE_MODULE::MapViewer* viewer = mapViewer(&dlg);
    QSignalSpy loaded(viewer, &TERN_BASE_MODULE::MapViewer::loadFinished);

    // The page defines initStores() but stops its own load.
    dlg.loadMap(writeFailingPage(m_pages.path()));
    // The load has to finish and report false.
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.takeFirst().first().toBool(), false);
    // The page's script ran, so initStores() exists, yet it was not called after the failed load.
    QCOMPARE(evaluate(viewer, QStringLiteral("typeof initStores")).toString(), QStringLiteral("function"));
    QCOMPARE(recordedCalls(viewer), 0);

    // No page at all.
    dlg.loadMap(QUrl::fromLocalFile(m_pages.filePath(QStringLiteral("missing.html"))));
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.takeFirst().first().toBool(), false);
    QCOMPARE(recordedCalls(viewer), 0);

    // The same dialog still serves a page that loads.
    dlg.loadMap(m_recorder);
    QVERIFY(waitForLoad(viewer));
    QTRY_COMPARE(recordedCalls(viewer), 1);
}

void TestMapViewerDlg::maximiseButtonAndDoubleClickAgree_data()
{
    // Steps: B clicks the maximise button, D double-clicks the dialog's free area.
    QTest::addColumn<QString>("steps");
    QTest::newRow("button") << QStringLiteral("B");
    QTest::newRow("button twice") << QStringLiteral("BB");
    QTest::newRow("double click") << QStringLiteral("D");
    QTest::newRow("double click twice") << QStringLiteral("DD");
    QTest::newRow("button, then double click") << QStringLiteral("BD");
    QTest::newRow("double click, then button") << QStringLiteral("DB");
    QTest::newRow("mixed") << QStringLiteral("DBDB");
}

void TestMapViewerDlg::maximiseButtonAndDoubleClickAgree()
{
    QFETCH(QString, steps);
    MapViewerDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* maxBt = dlg.findChild<QPushButton*>(QStringLiteral("maxBt"));

    bool maximised = false;
    for (const QChar step : steps) {
        if (step == QLatin1Char('B'))
            QTest::mouseClick(maxBt, Qt::LeftButton);
        else
            QTest::mouseDClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        maximised = !maximised;
        QCOMPARE(dlg.isMaximized(), maximised);
        QCOMPARE(maxBt->isChecked(), maximised);
        // Maximised, the margins drop to zero; otherwise they stay at nine.
        const int margin = maximised ? 0 : 9;
        QCOMPARE(dlg.layout()->contentsMargins(), QMargins(margin, margin, margin, margin));
    }
}

void TestMapViewerDlg::closeButtonHides()
{
    MapViewerDlg dlg;
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.show();
    QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("closeBt")), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(finished.size(), 1);
    // Closing reports Rejected through finished(), once.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

// Creates the application the web view needs and runs each private slot in turn.
QTEST_MAIN(TestMapViewerDlg)
#include "tst_mapviewerdlg.moc"
