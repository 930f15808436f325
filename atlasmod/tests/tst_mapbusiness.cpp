// The module and its business as the host drives them: the configuration file that names
// the map page, and one more dialog per map request, released when it is closed.
#include "mapbusiness.h"
#include "mapmoduleinit.h"
#include "mapviewerdlg.h"
#include "maptestsupport.h"
#include "moduleaccesssignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace MapTestSupport;
using ATLASMOD_MODULE::MapBusiness;
using ATLASMOD_MODULE::MapModuleInit;
using ATLASMOD_MODULE::MapViewerDlg;

namespace {

// Relative to the current directory, as the module reads it; the helpers below join it to a given
// directory instead.
const char configPath[] = "MapConfig/MapConfig.ini";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as a marker no expected content equals, so the comparison
    // fails instead of matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeConfig(const QString& dir, const QByteArray& bytes)
{
    // MapConfig/ is made first so the file can be opened; true only when every byte was written.
    QDir(dir).mkpath(QStringLiteral("MapConfig"));
    QFile file(QDir(dir).filePath(QLatin1String(configPath)));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs in `dir` as the current directory, then returns to where the test was.
class InDirectory
{
public:
    // The previous directory is taken before changing, so the destructor restores it even when a
    // failing QCOMPARE returns early.
    explicit InDirectory(const QString& dir)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(dir);
    }
    ~InDirectory() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

QList<MapViewerDlg*> mapDialogs()
{
    QList<MapViewerDlg*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Every top-level MapViewerDlg counts, hidden or not, until it is deleted; deleteLater
        // removes one only after the event loop turns.
        if (auto* dialog = qobject_cast<MapViewerDlg*>(widget))
            dialogs << dialog;
    }
    return dialogs;
}

} // namespace

// The slots run in declaration order and share one MapBusiness singleton: closedDialogIsReleased
// expects the two dialogs that eachRequestOpensOneMoreDialog left open.
class TestMapBusiness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moduleLoadsItsTranslation();
    void existingConfigIsNeverRewritten_data();
    void existingConfigIsNeverRewritten();
    void missingConfigIsCreatedWithAnEmptyAddress();
    void mapHtmlUrlReadsTheKey_data();
    void mapHtmlUrlReadsTheKey();
    void emptyAddressMeansTheInstalledPage();
    void eachRequestOpensOneMoreDialog();
    void closedDialogIsReleased();
    void cleanupTestCase();

private:
    QTemporaryDir m_programDir;
    QByteArray m_config;
    QDateTime m_configModified;
};

void TestMapBusiness::initTestCase()
{
    QVERIFY(m_programDir.isValid());
    // The recorder page's file URL becomes the configured address, so the dialogs of later tests
    // load it.
    const QUrl recorder = writeRecorderPage(m_programDir.path());
    // An operator's file in a layout of its own: comments, CRLF, a key the module does not
    // know, and the address of the test's recording page.
    m_config = "; map page of the control room\r\n[MapConfig]\r\nMapHtmlUrl=" + recorder.toEncoded()
               + "\r\n\r\n[Other]\r\nkeep = this   ; as it is\r\n";
    QVERIFY(writeConfig(m_programDir.path(), m_config));
    // The time is noted so that cleanupTestCase can tell a rewrite with the same bytes from no
    // write at all.
    m_configModified = QFileInfo(m_programDir.filePath(QLatin1String(configPath))).lastModified();

    // Set before the module singleton is first made: constructing it creates MapBusiness, whose
    // constructor runs ensureMapConfig against the current directory.
    QDir::setCurrent(m_programDir.path());
    MapModuleInit& module = MapModuleInit::_instance();
    module.moduleInit();
    QCOMPARE(MapBusiness::_instance().mapHtmlUrl(), recorder.toString());
}

void TestMapBusiness::moduleLoadsItsTranslation()
{
    MapViewerDlg dlg;
    // The title reads in Chinese only because moduleInit installed the translator before this
    // dialog was built.
    QCOMPARE(dlg.windowTitle(), QString::fromUtf8("电子地图"));
}

void TestMapBusiness::existingConfigIsNeverRewritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("address set") << QByteArray("[MapConfig]\nMapHtmlUrl=http://maps.example/index.html\n");
    QTest::newRow("address empty, CRLF") << QByteArray("[MapConfig]\r\nMapHtmlUrl=\r\n");
    QTest::newRow("other group only") << QByteArray("[General]\nsomething=1\n");
    QTest::newRow("byte-order mark and comments") << QByteArray("\xEF\xBB\xBF# notes\n[MapConfig]\nMapHtmlUrl = a.html ; x\n");
    // The explicit length keeps the bytes after the leading zero byte, where a plain C string
    // would end.
    QTest::newRow("not an ini file") << QByteArray("\x00\x01\xFF garbage [[[ =\n", 18);
}

void TestMapBusiness::existingConfigIsNeverRewritten()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(writeConfig(dir.path(), bytes));
    const QString path = dir.filePath(QLatin1String(configPath));
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        InDirectory in(dir.path());
        MapBusiness::ensureMapConfig();
        // The reading calls must leave the file alone as well, not only ensureMapConfig.
        MapBusiness::_instance().mapHtmlUrl();
        MapBusiness::_instance().mapPageUrl();
    }
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

void TestMapBusiness::missingConfigIsCreatedWithAnEmptyAddress()
{
    QTemporaryDir dir;
    {
        InDirectory in(dir.path());
        MapBusiness::ensureMapConfig();
    }
    const QString path = dir.filePath(QLatin1String(configPath));
    QVERIFY(QFileInfo::exists(path));
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("MapConfig/MapHtmlUrl")});
    QCOMPARE(settings.value(QStringLiteral("MapConfig/MapHtmlUrl")).toString(), QString());

    // The directory alone is not enough: the file is made in it.
    QVERIFY(QFile::remove(path));
    {
        InDirectory in(dir.path());
        MapBusiness::ensureMapConfig();
    }
    QVERIFY(QFileInfo::exists(path));
}

void TestMapBusiness::mapHtmlUrlReadsTheKey_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("address");
    QTest::newRow("no file") << false << QByteArray() << QString();
    QTest::newRow("no key") << true << QByteArray("[MapConfig]\nOther=1\n") << QString();
    QTest::newRow("empty") << true << QByteArray("[MapConfig]\nMapHtmlUrl=\n") << QString();
    QTest::newRow("url") << true << QByteArray("[MapConfig]\nMapHtmlUrl=http://maps.example/a.html\n")
                         << QStringLiteral("http://maps.example/a.html");
    // Unquoted commas make QSettings read a list; mapHtmlUrl joins it back, so the query keeps
    // both layers.
    QTest::newRow("url with commas") << true << QByteArray("[MapConfig]\nMapHtmlUrl=http://maps.example/a.html?layers=a,b\n")
                                     << QStringLiteral("http://maps.example/a.html?layers=a,b");
    QTest::newRow("path") << true << QByteArray("[MapConfig]\nMapHtmlUrl=pages/map.html\n")
                          << QStringLiteral("pages/map.html");
}

void TestMapBusiness::mapHtmlUrlReadsTheKey()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, address);
    QTemporaryDir dir;
    if (fileExists)
        QVERIFY(writeConfig(dir.path(), bytes));
    // Kept for the rest of the row, so mapPageUrl below resolves a relative path against the
    // temporary directory.
    InDirectory in(dir.path());
    // The singleton from initTestCase opens the file anew on each call, so each row sees its own
    // directory's file.
    QCOMPARE(MapBusiness::_instance().mapHtmlUrl(), address);
    // A relative path becomes a local file under the current directory; any other non-empty
    // address is parsed as a URL.
    if (address == QLatin1String("pages/map.html"))
        QCOMPARE(MapBusiness::_instance().mapPageUrl(), QUrl::fromLocalFile(dir.filePath(address)));
    else if (!address.isEmpty())
        QCOMPARE(MapBusiness::_instance().mapPageUrl(), QUrl(address));
    // Reading never makes the file.
    QCOMPARE(QFileInfo::exists(dir.filePath(QLatin1String(configPath))), fileExists);
}

void TestMapBusiness::emptyAddressMeansTheInstalledPage()
{
    QTemporaryDir dir;
    QVERIFY(writeConfig(dir.path(), "[MapConfig]\nMapHtmlUrl=\n"));
    // A blank address falls back to the page beside the program, whatever the current directory
    // is.
    InDirectory in(dir.path());
    const QUrl page = MapBusiness::_instance().mapPageUrl();
    QCOMPARE(page, MapBusiness::defaultMapPageUrl());
    QCOMPARE(page.toLocalFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/atlasmap/index.html"));
    QVERIFY2(QFileInfo::exists(page.toLocalFile()), "the build installs the map page beside the program");
}

void TestMapBusiness::eachRequestOpensOneMoreDialog()
{
    openStores({store(QStringLiteral("a"), QStringLiteral("A"), 10, 20)});
    QVERIFY(mapDialogs().isEmpty());

    // The signal and the business live in one thread, so slotMapView runs directly and the dialog
    // exists when emit returns.
    emit TERN_CONTACT_MODULE::ModuleAccessSignals::_instance().signalMapView();
    QCOMPARE(mapDialogs().size(), 1);
    emit TERN_CONTACT_MODULE::ModuleAccessSignals::_instance().signalMapView();
    const QList<MapViewerDlg*> dialogs = mapDialogs();
    QCOMPARE(dialogs.size(), 2);

    for (MapViewerDlg* dialog : dialogs) {
        QVERIFY(dialog->isVisible());
        // Dialogs are shown with show(), not exec(), so several stay open side by side.
        QVERIFY(!dialog->isModal());
        // Each dialog loads the configured recorder page; the count reaches 1 only after the two
        // deferred turns that follow loadFinished.
        QTRY_COMPARE_WITH_TIMEOUT(recordedCalls(mapViewer(dialog)), 1, 20000);
    }
    // Each dialog pushed to its own page once; a reload of one pushes to that one again.
    mapViewer(dialogs[0])->reload();
    // The reload raises that dialog's load count, and its own loadFinished pushes the stores
    // again.
    QVERIFY(waitForLoad(mapViewer(dialogs[0])));
    // The count lives in window.name, so it survives the reload and reaches 2 instead of
    // restarting at 1.
    QTRY_COMPARE(recordedCalls(mapViewer(dialogs[0])), 2);
    QCOMPARE(recordedCalls(mapViewer(dialogs[1])), 1);
}

void TestMapBusiness::closedDialogIsReleased()
{
    const QList<MapViewerDlg*> dialogs = mapDialogs();
    QCOMPARE(dialogs.size(), 2);
    // A QPointer turns null when its dialog is deleted, which is how release is seen.
    QPointer<MapViewerDlg> clicked = dialogs[0];
    QPointer<MapViewerDlg> escaped = dialogs[1];

    QTest::mouseClick(clicked->findChild<QPushButton*>(QStringLiteral("closeBt")), Qt::LeftButton);
    // The close button rejects; finished then schedules deleteLater, so deletion comes on a later
    // turn and needs QTRY.
    QTRY_VERIFY(clicked.isNull());
    QVERIFY(!escaped.isNull());

    // Escape rejects through QDialog's own key handling and takes the same path to deleteLater.
    QTest::keyClick(escaped.data(), Qt::Key_Escape);
    QTRY_VERIFY(escaped.isNull());
    // Since mapDialogs also lists hidden dialogs, empty means both were deleted, not merely
    // hidden.
    QVERIFY(mapDialogs().isEmpty());
}

void TestMapBusiness::cleanupTestCase()
{
    // Everything the module did, from start-up to the dialogs, left the operator's file alone.
    const QString path = m_programDir.filePath(QLatin1String(configPath));
    // Equal bytes with an unchanged time show the file was never opened for writing, not just that
    // it ended up equal.
    QCOMPARE(readAll(path), m_config);
    QCOMPARE(QFileInfo(path).lastModified(), m_configModified);
}

QTEST_MAIN(TestMapBusiness)
#include "tst_mapbusiness.moc"
