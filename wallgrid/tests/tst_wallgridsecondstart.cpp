// The start sequence in this process, as the running Wallgrid: it shows the main window
// centred, and a second start of the real program shows the window again after it was
// hidden to the tray.
#include "core/mainwindow.h"
#include "programcopy.h"
#include "qtsingleapplication.h"
#include "core/wallgridinit.h"

#include <QDesktopWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;

class TestWallgridSecondStart : public QObject
{
    Q_OBJECT

private slots:
    void startShowsTheWindowCentred();
    void secondStartShowsTheHiddenWindow();

private:
    MainWindow* window() const;
};

QtSingleApplication* g_app = nullptr;

MainWindow* TestWallgridSecondStart::window() const
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(widget))
            return main;
    }
    return nullptr;
}

void TestWallgridSecondStart::startShowsTheWindowCentred()
{
    QVERIFY2(!g_app->isRunning(), "another Wallgrid of this user is running");
    QVERIFY(!window());
    QVERIFY(!ZOCOMMON::ZoSingleton<WallgridInit>::_instance().startApplication(*g_app)); // runs on
    MainWindow* main = window();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    const QRect desktop = QApplication::desktop()->geometry();
    // Centred, but never past the desktop's top-left corner (the offscreen desktop is smaller).
    QCOMPARE(main->pos(), QPoint(qMax(0, int((desktop.width() - 1024) * 0.5)), qMax(0, int((desktop.height() - 768) * 0.5))));
}

void TestWallgridSecondStart::secondStartShowsTheHiddenWindow()
{
    MainWindow* main = window();
    QVERIFY(main);
    QTest::mouseClick(main->findChild<QPushButton*>("minimizeBt"), Qt::LeftButton);
    QVERIFY(!main->isVisible());

    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QVERIFY(!program.isEmpty());
    QProcess second;
    second.start(program, {QStringLiteral("alarmclient"), QStringLiteral("platformA")});
    QTRY_VERIFY_WITH_TIMEOUT(main->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(!QDir(dir.path()).exists(QStringLiteral("WallgridDB")));
}

int main(int argc, char* argv[])
{
    char name[] = "alarmclient";
    char platform[] = "platformA";
    char* args[] = {argv[0], name, platform, nullptr};
    int count = 3;
    QtSingleApplication app(WallgridInit::applicationId, count, args);
    g_app = &app;
    TestWallgridSecondStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wallgridsecondstart.moc"
