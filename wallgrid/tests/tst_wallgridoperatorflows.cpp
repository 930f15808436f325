// The operator's flows on a 64-screen wall, end to end: the real main window driven through
// its widgets against a real matrixsim, the wall checked with `matrixsim --dump` after each
// step. Each case checks that the wall the operator gets is the one the window shows.
#include "core/wallgridbusiness.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"
#include "operatorwindow.h"
#include "stage/setcellchannelsdlg.h"

#include <QDir>
#include <QTemporaryDir>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

constexpr int wallScreens = 64;

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

} // namespace

class TestWallgridOperatorFlows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedArrangementIsTheServersOrder_data();
    void savedArrangementIsTheServersOrder();

private:
    // Runs "Arrage Screen" with the given rows and "Next".
    void startArranging(int rows);

    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
    std::unique_ptr<OperatorWindow> m_op;
};

void TestWallgridOperatorFlows::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    QVERIFY(m_sim->start(freeLoopbackPort(), {"--screens", QString::number(wallScreens)}));

    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    business();
    auto* window = new MainWindow;
    window->resize(1456, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_op = std::make_unique<OperatorWindow>(window);
    m_op->addServer("Big wall", "127.0.0.1", m_sim->port());
    QVERIFY(m_op->connect());
    QTRY_COMPARE(m_op->videoGrid()->matrixCells().size(), wallScreens);
}

void TestWallgridOperatorFlows::cleanupTestCase()
{
    delete m_op->window();
}

void TestWallgridOperatorFlows::startArranging(int rows)
{
    whenModal<QDialog>([rows](QDialog* dialog) {
        auto* rowEdit = dialog->findChild<QLineEdit*>("rowEdt");
        rowEdit->clear();
        QTest::keyClicks(rowEdit, QString::number(rows));
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    QTest::mouseClick(m_op->button("arrangeScreenBt"), Qt::LeftButton);
}

void TestWallgridOperatorFlows::savedArrangementIsTheServersOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("8 x 8, first and last swapped") << 8 << 0 << 63;
    QTest::newRow("4 x 16, 13th and 2nd swapped") << 4 << 12 << 1;
    QTest::newRow("16 x 4, last two swapped") << 16 << 62 << 63;
    QTest::newRow("2 x 32, 40th and 12th swapped") << 2 << 39 << 11;
}

void TestWallgridOperatorFlows::savedArrangementIsTheServersOrder()
{
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(int, to);
    startArranging(rows);
    QVERIFY(m_op->widget("arrangeStateWt")->isVisible());
    QTRY_VERIFY(m_op->numberGrid()->findMatrixCell(wallScreens - 1));
    QTRY_VERIFY(m_op->numberGrid()->findMatrixCell(to)->isVisible());
    const QList<int> before = m_op->numberGrid()->matrixCellNumbers();
    QVERIFY(m_op->dragNumber(from, to));
    const QList<int> arranged = m_op->numberGrid()->matrixCellNumbers();
    QCOMPARE(arranged.at(from), before.at(to));
    QCOMPARE(arranged.at(to), before.at(from));

    QTest::mouseClick(m_op->button("saveArrangeBt"), Qt::LeftButton);
    QVERIFY(m_op->widget("normalStateWt")->isVisible());
    QCOMPARE(m_op->videoNumbers(), arranged);
    QTRY_COMPARE(OperatorWindow::dumpedOrder(OperatorWindow::dump(m_sim->port())), arranged);
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    QCOMPARE(wall.value("rows").toInt(), rows);
    QCOMPARE(wall.value("columns").toInt(), wallScreens / rows);
    QCOMPARE(wall.value("arrangeMode").toBool(), false);
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallgridOperatorFlows>(argc, argv);
}

#include "tst_wallgridoperatorflows.moc"
