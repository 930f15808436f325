// The map plug-in as the host program runs it: alarmhost loads libatlasmod at run time, the
// operator presses the host's Map button, and a map dialog opens on the bundled page with
// the host's open demo stores, one more dialog per press.
#include "alarmhost.h"
#include "hostwindow.h"
#include "storedata.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace {

QList<QWidget*> mapDialogs()
{
    QList<QWidget*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && QLatin1String(widget->metaObject()->className()) == QLatin1String("ATLASMOD_MODULE::MapViewerDlg"))
            dialogs << widget;
    }
    return dialogs;
}

} // namespace

class TestAtlasmodHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mapButtonOpensTheMapWithTheOpenStores();
    void notesSpeakTheHostsLanguage();
    void newMapsStepAwayFromOpenOnes();

private:
    QTemporaryDir m_workDir;
    ALARMHOST::AlarmHost m_host;
};

void TestAtlasmodHost::initTestCase()
{
    // The plug-in keeps MapConfig/ in the current directory.
    QVERIFY(m_workDir.isValid());
    QDir::setCurrent(m_workDir.path());

    ALARMHOST::AlarmHost::Options options;
    options.dataFile = QStringLiteral(DEMO_SITES_FILE);
    options.moduleDirectory = QCoreApplication::applicationDirPath();
    options.moduleNames = QStringList{QStringLiteral("atlasmod")};
    QString error;
    QVERIFY2(m_host.start(options, &error), qPrintable(error));
    m_host.loadModules();
    QCOMPARE(m_host.modules().size(), 1);
    QVERIFY2(m_host.modules().first().module, qPrintable(m_host.modules().first().error));
    QVERIFY(QFileInfo::exists(QStringLiteral("MapConfig/MapConfig.ini")));
}

void TestAtlasmodHost::mapButtonOpensTheMapWithTheOpenStores()
{
    auto* mapBt = m_host.window()->findChild<QPushButton*>(QStringLiteral("mapBt"));
    QVERIFY(mapBt);
    QTest::mouseClick(mapBt, Qt::LeftButton);
    QTest::mouseClick(mapBt, Qt::LeftButton);
    const QList<QWidget*> dialogs = mapDialogs();
    QCOMPARE(dialogs.size(), 2);

    const auto opened = TERN_DATA_MODULE::StoreData::_instance().getAllOpenedStoresInfo();
    QVERIFY(opened.size() >= 3);
    for (QWidget* dialog : dialogs) {
        QCOMPARE(dialog->windowTitle(), QString::fromUtf8("电子地图"));
        auto* view = dialog->findChild<QWebView*>(QStringLiteral("mapViewer"));
        QVERIFY(view);
        QWebFrame* frame = view->page()->mainFrame();
        QTRY_COMPARE_WITH_TIMEOUT(frame->evaluateJavaScript(QStringLiteral("window.atlasMap ? atlasMap.received.length : 0")).toInt(), 1, 20000);

        const QJsonArray stores =
            QJsonDocument::fromJson(frame->evaluateJavaScript(QStringLiteral("atlasMap.received[0][0]")).toString().toUtf8()).array();
        QCOMPARE(stores.size(), opened.size());
        for (int i = 0; i < opened.size(); ++i)
            QCOMPARE(stores.at(i).toObject().value(QStringLiteral("storeName")).toString(), opened[i].storeName);
        QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("atlasMap.clusters.getLayers().length")).toInt(), opened.size());
    }
}

// The map dialogs opened by one more press of the host's Map button.
static QList<QWidget*> pressMap(ALARMHOST::AlarmHost& host)
{
    const QList<QWidget*> before = mapDialogs();
    QTest::mouseClick(host.window()->findChild<QPushButton*>(QStringLiteral("mapBt")), Qt::LeftButton);
    QList<QWidget*> opened = mapDialogs();
    for (QWidget* dialog : before)
        opened.removeAll(dialog);
    return opened;
}

void TestAtlasmodHost::notesSpeakTheHostsLanguage()
{
    // The host runs in Chinese (its default): the page's note, with no store open, too.
    TERN_DATA_MODULE::StoreData::_instance().closeAllStores();
    const QList<QWidget*> opened = pressMap(m_host);
    QCOMPARE(opened.size(), 1);
    QWebFrame* frame = opened.first()->findChild<QWebView*>(QStringLiteral("mapViewer"))->page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame->evaluateJavaScript(QStringLiteral("window.atlasMap ? atlasMap.received.length : 0")).toInt(), 1, 20000);
    QTRY_VERIFY(!frame->evaluateJavaScript(QStringLiteral("atlasMap.loading()")).toBool());
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("atlasMap.note()")).toString(), QString::fromUtf8("没有可显示的门店"));
}

void TestAtlasmodHost::newMapsStepAwayFromOpenOnes()
{
    // Three presses, three dialogs: none exactly over another, all on the screen.
    QList<QWidget*> dialogs;
    for (int press = 0; press < 3; ++press)
        dialogs << pressMap(m_host);
    QCOMPARE(dialogs.size(), 3);
    for (int i = 0; i < dialogs.size(); ++i) {
        QVERIFY(dialogs[i]->screen()->availableGeometry().contains(dialogs[i]->frameGeometry()));
        for (int j = 0; j < i; ++j)
            QVERIFY2(dialogs[i]->pos() != dialogs[j]->pos(), qPrintable(QStringLiteral("dialogs %1 and %2").arg(j).arg(i)));
    }

    // Once the last is closed, the next one takes its place again.
    const QPoint lastPlace = dialogs.last()->pos();
    QTest::mouseClick(dialogs.last()->findChild<QPushButton*>(QStringLiteral("closeBt")), Qt::LeftButton);
    const QList<QWidget*> next = pressMap(m_host);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first()->pos(), lastPlace);
}

QTEST_MAIN(TestAtlasmodHost)
#include "tst_atlasmodhost.moc"
