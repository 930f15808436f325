// The main window against servers that flood it with layout reports: only the newest
// report matters, so reports that arrive while the GUI thread is busy must not pile up as
// one delivery (and one grid rebuild) each.
#include "core/mainwindow.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "floodserver.h"
#include "hubreceiver.h"
#include "invokedtest.h"
#include "processstatus.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/matrixcellforadjustvideo.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace WALLGRID;

namespace {

void storeServer(const QString& name, const FloodServer& server)
{
    MatrixServerInfo info;
    info.serverUid = QUuid::createUuid().toString();
    info.serverName = name;
    info.serverIp = server.address();
    info.serverPort = server.port();
    business().addServer(info);
}

} // namespace

class TestWallgridLayoutFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportsThatArriveWhileBusyAreDeliveredOnce();
    void floodKeepsTheEventLoopTurningAndEndsWithDisconnect();

private:
    QPushButton* connectButton() const { return m_window->findChild<QPushButton*>("serverConnectBt"); }
    AdjustMatrixCellVideoWt* videoGrid() const
    {
        return m_window->findChild<AdjustMatrixCellVideoWt*>("adjustMatrixCellVideoWt");
    }

    static constexpr int burstReports = 200;
    QTemporaryDir m_programDir;
    std::unique_ptr<FloodServer> m_burst;
    std::unique_ptr<FloodServer> m_flood;
    MainWindow* m_window = nullptr;
};

void TestWallgridLayoutFlood::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    m_burst = std::make_unique<FloodServer>(burstReports, "127.0.0.1");
    m_flood = std::make_unique<FloodServer>(-1, "127.0.0.2");
    QVERIFY(m_burst->port() != 0 && m_flood->port() != 0);
    storeServer("Burst", *m_burst); // first: the workspace starts with it
    storeServer("Flood", *m_flood);
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestWallgridLayoutFlood::cleanupTestCase()
{
    delete m_window;
}

void TestWallgridLayoutFlood::reportsThatArriveWhileBusyAreDeliveredOnce()
{
    HubReceiver receiver;
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    // The GUI thread is held (no event loop) while every report reaches the SDK.
    QVERIFY(pollFor([this] { return m_burst->pingedAfterFlood(); }, 30000));
    QCOMPARE(m_burst->sent(), burstReports);
    // The click itself ran the event loop (the wait dialog), which may have taken the
    // first report; what the SDK got while the thread was held comes as one.
    const int before = receiver.layouts.size();
    QVERIFY(before <= 1);

    QTRY_COMPARE(receiver.layouts.size(), before + 1);
    QTest::qWait(200);
    QCOMPARE(receiver.layouts.size(), before + 1);
    const QList<int> newest = FloodServer::screenNumbers(burstReports - 1);
    QCOMPARE(receiver.layouts.last().screenNumbers, newest);
    QVERIFY(receiver.allOnGuiThread());
    for (int position : {0, 63})
        QCOMPARE(videoGrid()->findMatrixCell(position)->cellNumber(), newest.at(position));
}

void TestWallgridLayoutFlood::floodKeepsTheEventLoopTurningAndEndsWithDisconnect()
{
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalServerSelChanged("Flood");
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_flood->sent() > 20000, 30000);
    QTRY_VERIFY(videoGrid()->findMatrixCell(63));

    // Something posted now runs soon, not after every report that came before it.
    bool ran = false;
    QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(ran);

    // After the disconnect no report of the flood brings the grid back.
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    QVERIFY(!connectButton()->isChecked());
    QVERIFY(!videoGrid()->findMatrixCell(0));
    QTest::qWait(500);
    QVERIFY(!videoGrid()->findMatrixCell(0));
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallgridLayoutFlood>(argc, argv);
}

#include "tst_wallgridlayoutflood.moc"
