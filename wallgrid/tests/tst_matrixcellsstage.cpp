// The stage with its two pages, and a split made on its video grid reaching a real
// matrixsim on loopback, read back with `matrixsim --dump`.
#include "stage/adjustmatrixcellnumwt.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"
#include "hubreceiver.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/matrixcellsstage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// The split of every screen, by 0-based screen index, as `matrixsim --dump` tells it.
QList<int> dumpedSplits(quint16 port)
{
    // Runs the simulator binary in dump mode against the given port and blocks until it ends.
    QProcess dump;
    dump.start(QStringLiteral(MATRIXSIM_BINARY),
               {QStringLiteral("--dump"), QStringLiteral("--port"), QString::number(port)});
    // A timeout or a non-zero exit gives an empty list, which never equals a twelve-entry
    // expectation, so a polling caller such as QTRY_COMPARE simply tries again.
    if (!dump.waitForFinished(10000) || dump.exitCode() != 0)
        return {};
    QList<int> splits;
    // Reads the top-level "screens" array. A screen without an integer "split" adds 0, and output
    // that is not a JSON object gives an empty list.
    const QJsonArray screens = QJsonDocument::fromJson(dump.readAllStandardOutput()).object()
                                   .value(QStringLiteral("screens")).toArray();
    for (const QJsonValue& screen : screens)
        splits << screen.toObject().value(QStringLiteral("split")).toInt();
    return splits;
}

} // namespace

class TestMatrixCellsStage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesInOrder();
    void layoutPageChoosesGrid_data();
    void layoutPageChoosesGrid();
    void splitReachesServerAsScreenIndex();

private:
    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
};

void TestMatrixCellsStage::initTestCase()
{
    // The working directory moves to the temporary program directory before the WallgridInit
    // singleton is first created; the simulator gets wall.json in that same directory.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    // Started once for the whole case on a free loopback port; if it fails to start, the case
    // stops here.
    QVERIFY(m_sim->start(freeLoopbackPort()));
}

void TestMatrixCellsStage::pagesInOrder()
{
    MatrixCellsStage stage;
    QCOMPARE(stage.objectName(), QStringLiteral("WALLGRID__MatrixCellsStage"));
    QCOMPARE(stage.size(), QSize(574, 300));
    auto* stack = stage.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // Page 0 is the video grid and page 1 the numbering page, and the stage opens on the video
    // page.
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->widget(0), stage.adjustMatrixCellVideoWt());
    QCOMPARE(stack->widget(1), stage.adjustMatrixCellNumWt());
    QCOMPARE(stage.adjustMatrixCellVideoWt()->objectName(), QStringLiteral("adjustMatrixCellVideoWt"));
    QCOMPARE(stage.adjustMatrixCellNumWt()->objectName(), QStringLiteral("adjustMatrixCellNumWt"));
    QCOMPARE(stack->currentIndex(), 0);

    // A second stage shows that a name set later replaces the one the constructor gives.
    MatrixCellsStage named;
    named.setObjectName(QStringLiteral("matrixCellsStage"));
    QCOMPARE(named.objectName(), QStringLiteral("matrixCellsStage"));
}

void TestMatrixCellsStage::layoutPageChoosesGrid_data()
{
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<int>("shown");
    // Each row feeds its pages in order and checks the page left shown. 1 selects index 0, 2
    // selects index 1, and any other value leaves the current page, so {2, 0} ends on index 1 and
    // {1, 3} on index 0.
    QTest::newRow("1: video") << QList<int>{2, 1} << 0;
    QTest::newRow("2: numbering") << QList<int>{2} << 1;
    QTest::newRow("0 ignored") << QList<int>{2, 0} << 1;
    QTest::newRow("3 ignored") << QList<int>{1, 3} << 0;
    QTest::newRow("-1 ignored") << QList<int>{2, -1} << 1;
}

void TestMatrixCellsStage::layoutPageChoosesGrid()
{
    QFETCH(QList<int>, pages);
    QFETCH(int, shown);
    MatrixCellsStage stage;
    for (int page : pages)
        stage.setLayoutPage(page);
    QCOMPARE(stage.findChild<QStackedWidget*>()->currentIndex(), shown);
}

void TestMatrixCellsStage::splitReachesServerAsScreenIndex()
{
    MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = QStringLiteral("sim");
    server.serverIp = QStringLiteral("127.0.0.1");
    server.serverPort = m_sim->port();
    business().addServer(server);

    // The wall's screens stand in reverse order: grid position k shows screen 12 - k.
    HubReceiver receiver;
    // Waits for the first layout report before reversing the screen order; reconnecting afterwards
    // forces a fresh report of the changed wall.
    business().connectServer(server.serverName);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.layouts.size(), 1, 5000);
    business().setScreenOrder({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    business().disconnectServer();
    business().connectServer(server.serverName);
    // The first connection may also have had the report the simulator pushes after the
    // change: wait for the wall as it now stands.
    const QList<int> reversed{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    QTRY_VERIFY_WITH_TIMEOUT(receiver.layouts.size() >= 2 && receiver.layouts.last().screenNumbers == reversed, 5000);
    const MatrixCellsLayoutInfo info = receiver.layouts.last();

    MatrixCellsStage stage;
    stage.resize(800, 450);
    // The stage is shown and exposed, so the mouse click below reaches a real on-screen cell.
    stage.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    AdjustMatrixCellVideoWt* grid = stage.adjustMatrixCellVideoWt();
    grid->createMatrixCells(info.rows, info.columns);

    // Before the numbers arrive no cell stands for a screen: nothing may be sent.
    grid->splitSelectedCell(16);

    grid->setMatrixCellNumbers(info.screenNumbers);
    // Replays the splits the server reported, so each cell starts as the wall stands.
    for (const ScreenSplitInfo& split : info.screenSplits)
        grid->splitCellByNumber(split.screenNumber, split.splitCount);
    // With the reversed order, grid position 2 shows screen 12 - 2 = 10, so clicking it selects
    // screen 10.
    MatrixCellForAdjustVideo* cell = grid->findMatrixCell(2);
    QTest::mouseClick(cell, Qt::LeftButton);
    QCOMPARE(grid->selectedCellNumber(), 10);
    grid->splitSelectedCell(9);
    QCOMPARE(cell->splitScreenCount(), 9);

    // Screen 10 is index 9 for the server; no other screen changed (16 never went out).
    const QList<int> expected{4, 4, 4, 4, 4, 4, 4, 4, 4, 9, 4, 4};
    // The dump is polled until the simulator has applied the split. The list is 0-based, so screen
    // 10 sits at index 9, and no 16 appears because the earlier split was never sent.
    QTRY_COMPARE_WITH_TIMEOUT(dumpedSplits(m_sim->port()), expected, 5000);
    // Disconnects, so the shared business object holds no open connection after the test.
    business().disconnectServer();
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestMatrixCellsStage>(argc, argv);
}

#include "tst_matrixcellsstage.moc"
