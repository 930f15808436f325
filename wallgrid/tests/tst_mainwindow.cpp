// The main window on its own: its quit and show paths as a table, the title bar, and the
// status bar for the hub's notifications.
#include "invokedtest.h"
#include "core/mainwindow.h"
#include "messageboxcatcher.h"
#include "servertestdata.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;

namespace {

// Rows store these as int, and quitAndShowPaths casts them back to choose what to do to the
// window.
enum Action { CloseOk, CloseCancel, TrayQuit, TrayShow, TrayDoubleClick, TraySingleClick, SecondStart };

// Tests emit this singleton's signals directly to drive the window, as the program's other parts
// would.
WallgridSignals& hub()
{
    return ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
}

// Compares each tray menu entry's text exactly with the translated caption passed in.
QAction* trayAction(MainWindow& window, const QString& text)
{
    for (QAction* action : window.trayIcon()->contextMenu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The status bar's text, with its translated captions.
QString addressText(const QString& ip, int port)
{
    return QObject::tr("IP Address: ") + ip + "    " + QObject::tr("Port: ") + QString::number(port);
}

// Press and release report the left button as the one that changed; a move reports none. buttons
// says which buttons are held, so a move with Qt::NoButton shows nothing held.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& globalPos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, target->mapFromGlobal(globalPos), globalPos,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formAndTray();
    void quitAndShowPaths_data();
    void quitAndShowPaths();
    void titleBarDragsOnlyANormalWindow();
    void doubleClickOnTitleTogglesMaximised();
    void statusBarFollowsTheHub();

private:
    QTemporaryDir m_programDir;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    business.addServer(makeServer("Lobby", "10.0.0.7", 9020));
    business.addServer(makeServer("Annex", "10.0.0.8"));
}

void TestMainWindow::formAndTray()
{
    MainWindow window;
    QCOMPARE(window.objectName(), QStringLiteral("WALLGRID__MainWindow"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Wallgrid"));
    QCOMPARE(window.size(), QSize(1024, 768));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(window.findChild<QWidget*>("titleWt")->height(), 35);
    QVERIFY(window.findChild<QWidget*>("wallgridWt"));
    QStringList actions;
    for (QAction* action : window.trayIcon()->contextMenu()->actions())
        actions << action->text();
    QCOMPARE(actions, (QStringList{QObject::tr("Show Main Wnd"), QObject::tr("Quit")}));
    QCOMPARE(window.trayIcon()->toolTip(), QObject::tr("Wallgrid"));
    QCOMPARE(QObject::tr("Quit"), QStringLiteral("退出")); // the shipped translation is in use
    QVERIFY(window.trayIcon()->isVisible());
    // The status bar starts with the first stored server (by name), not connected.
    QCOMPARE(window.findChild<QLabel*>("serverInfoLabel")->text(), addressText("10.0.0.8", 9010));
    QCOMPARE(window.findChild<QLabel*>("serverConnectState")->property("connected").toBool(), false);
}

void TestMainWindow::quitAndShowPaths_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("startsVisible");
    QTest::addColumn<bool>("quits");
    QTest::addColumn<bool>("visibleAfter");

    // startsVisible false means the window is minimised first. quits means exec returns 0.
    // visibleAfter applies only when the program does not quit.
    QTest::newRow("close, Ok") << int(CloseOk) << true << true << false;
    QTest::newRow("close, Cancel keeps everything") << int(CloseCancel) << true << false << true;
    QTest::newRow("tray Quit asks nothing") << int(TrayQuit) << true << true << false;
    QTest::newRow("tray Show Main Wnd") << int(TrayShow) << false << false << true;
    QTest::newRow("tray double click") << int(TrayDoubleClick) << false << false << true;
    QTest::newRow("tray single click does nothing") << int(TraySingleClick) << false << false << false;
    QTest::newRow("a second start") << int(SecondStart) << false << false << true;
}

void TestMainWindow::quitAndShowPaths()
{
    QFETCH(int, action);
    QFETCH(bool, startsVisible);
    QFETCH(bool, quits);
    QFETCH(bool, visibleAfter);

    QPointer<MainWindow> window = new MainWindow;
    window->show();
    if (!startsVisible)
        QTest::mouseClick(window->findChild<QPushButton*>("minimizeBt"), Qt::LeftButton);
    QCOMPARE(window->isVisible(), startsVisible);

    // Answers the quit question with Cancel only on the Cancel row, and records every question
    // asked.
    MessageBoxCatcher catcher(action == CloseCancel ? MessageBox::Cancel : MessageBox::Ok);
    // Deferred by a zero timer so the action runs inside exec's event loop, where a quit ends exec
    // with 0.
    QTimer::singleShot(0, window, [&] {
        switch (Action(action)) {
        case CloseOk:
        case CloseCancel:
            window->findChild<QPushButton*>("closeBt")->click();
            break;
        case TrayQuit:
            trayAction(*window, QObject::tr("Quit"))->trigger();
            break;
        case TrayShow:
            trayAction(*window, QObject::tr("Show Main Wnd"))->trigger();
            break;
        case TrayDoubleClick:
            emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
            break;
        case TraySingleClick:
            emit window->trayIcon()->activated(QSystemTrayIcon::Trigger);
            break;
        case SecondStart:
            window->slotWallgridProjectRepeatedStart(QStringLiteral("raise_window_noop"));
            break;
        }
    });
    // Still running by then. Where a quit is expected the guard waits long: on a loaded
    // machine an expired guard can fire in the same event-loop pass as the quit and
    // overwrite its exit code.
    QTimer::singleShot(quits ? 10000 : 500, [] { QCoreApplication::exit(1); });
    // The guard timer exits with 1, so a 0 here can only come from the window's own quit path.
    const bool quitted = QApplication::exec() == 0;

    QCOMPARE(quitted, quits);
    // Only the close button asks for confirmation; the tray's Quit asks nothing.
    const QStringList asked = action == CloseOk || action == CloseCancel
        ? QStringList{QObject::tr("Are you sure quit wallgrid ?")} : QStringList();
    QCOMPARE(catcher.texts, asked);
    if (quits) {
        // The window deletes itself on close through a deferred delete. Running that delete here
        // lets the QPointer turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull()); // closed, and so deleted
        return;
    }
    QCOMPARE(window->isVisible(), visibleAfter);
    QVERIFY(window->trayIcon()->isVisible());
    delete window;
}

void TestMainWindow::titleBarDragsOnlyANormalWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.move(100, 80);
    QWidget* title = window.findChild<QWidget*>("titleWt");
    // (300, 10) lies inside the 35-pixel-high title bar.
    const QPoint grab = title->mapToGlobal(QPoint(300, 10));
    sendMouse(title, QEvent::MouseButtonPress, grab, Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    sendMouse(title, QEvent::MouseButtonRelease, grab + QPoint(40, 25), Qt::NoButton);
    // The window was at (100, 80), and the drag of (40, 25) moves it to (140, 105).
    QCOMPARE(window.pos(), QPoint(140, 105));
    sendMouse(title, QEvent::MouseMove, grab + QPoint(90, 90), Qt::NoButton); // released: no drag
    QCOMPARE(window.pos(), QPoint(140, 105));

    // Once maximised, the window must ignore a drag of (60, 60) and keep its position.
    window.slotMaximizeBtClicked(true);
    QTRY_VERIFY(window.isMaximized());
    const QPoint maximisedAt = window.pos();
    // Recomputed because maximising has moved the title bar on the screen.
    const QPoint press = title->mapToGlobal(QPoint(300, 10));
    sendMouse(title, QEvent::MouseButtonPress, press, Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, press + QPoint(60, 60), Qt::LeftButton);
    sendMouse(title, QEvent::MouseButtonRelease, press + QPoint(60, 60), Qt::NoButton);
    QCOMPARE(window.pos(), maximisedAt);
}

void TestMainWindow::doubleClickOnTitleTogglesMaximised()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* maximize = window.findChild<QPushButton*>("maximizeBt");
    QWidget* title = window.findChild<QWidget*>("titleWt");

    // A double click on the title toggles the maximised state, and the maximise button's checked
    // state and tooltip follow it.
    QTest::mouseDClick(title, Qt::LeftButton);
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(maximize->isChecked());
    QCOMPARE(maximize->toolTip(), QObject::tr("recover"));

    QTest::mouseDClick(title, Qt::LeftButton);
    QTRY_VERIFY(!window.isMaximized());
    QVERIFY(!maximize->isChecked());
    QCOMPARE(maximize->toolTip(), QObject::tr("maximize"));

    // The button by itself also maximises, and its tooltip follows again.
    QTest::mouseClick(maximize, Qt::LeftButton);
    QTRY_VERIFY(window.isMaximized());
    QCOMPARE(maximize->toolTip(), QObject::tr("recover"));
}

void TestMainWindow::statusBarFollowsTheHub()
{
    MainWindow window;
    window.show();
    auto* label = window.findChild<QLabel*>("serverInfoLabel");
    auto* state = window.findChild<QLabel*>("serverConnectState");

    emit hub().signalUpdateServerLabelInfo("Lobby");
    // Lobby was stored with port 9020, which replaces the earlier address shown for Annex.
    QCOMPARE(label->text(), addressText("10.0.0.7", 9020));
    QVERIFY(label->isVisible() && state->isVisible());

    // A connection state of another server than the one shown still counts.
    emit hub().signalServerConnectState("Annex", true);
    QCOMPARE(state->property("connected").toBool(), true);
    QVERIFY(!state->pixmap(Qt::ReturnByValue).isNull());
    // The shown state behaves as one flag set by whichever server was named last, so disconnecting
    // Lobby clears what Annex had set.
    emit hub().signalDisconnectServer("Lobby");
    QCOMPARE(state->property("connected").toBool(), false);
    emit hub().signalServerConnectState("Lobby", true);
    emit hub().signalServerConnectState("Lobby", false);
    // The last notice wins: true and then false leaves the state not connected.
    QCOMPARE(state->property("connected").toBool(), false);

    emit hub().signalUpdateServerLabelInfo("Not stored");
    // A name that is not stored hides both the address and the state.
    QVERIFY(!label->isVisible());
    QVERIFY(!state->isVisible());
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestMainWindow>(argc, argv);
}
#include "tst_mainwindow.moc"
