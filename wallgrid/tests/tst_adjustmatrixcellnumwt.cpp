// The numbering grid, dragged with real mouse events: Qt 5's QTest cannot hold a button
// through a move, so the events go to the window as the window system would send them,
// and Qt's own press grab carries the moves and the release from the pressed cell to the
// grid.
#include "stage/adjustmatrixcellnumwt.h"
#include "stage/matrixcellforadjustnum.h"
#include "core/wallgridinit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using namespace WALLGRID;

namespace {

// Where a drag step happens, in terms of the grid.
enum Spot {
    OutsideGrid = -1, // beyond the grid's edge
    BetweenCells = -2 // on the white line between cells 0 and 1
};

// A window with the grid inset, so that there is room outside the grid to drag to.
class GridWindow
{
public:
    GridWindow(int rows, int columns)
    {
        window.resize(440, 340);
        grid = new AdjustMatrixCellNumWt(&window);
        grid->setGeometry(20, 20, 400, 300);
        grid->createMatrixCells(rows, columns);
    }
    bool open()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // A point of the spot (a cell index or a Spot), in grid coordinates.
    QPoint point(int spot) const
    {
        if (spot == OutsideGrid)
            return QPoint(grid->width() + 10, grid->height() + 10);
        if (spot == BetweenCells)
            return QPoint(grid->findMatrixCell(0)->geometry().right() + 1, 10);
        return grid->findMatrixCell(spot)->geometry().center();
    }

    void press(int spot) { send(QEvent::MouseButtonPress, spot, Qt::LeftButton, Qt::LeftButton); }
    void move(int spot) { send(QEvent::MouseMove, spot, Qt::NoButton, Qt::LeftButton); }
    void release(int spot) { send(QEvent::MouseButtonRelease, spot, Qt::LeftButton, Qt::NoButton); }

    QWidget window;
    AdjustMatrixCellNumWt* grid;

private:
    void send(QEvent::Type type, int spot, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPoint inWindow = grid->mapTo(&window, point(spot));
        QMouseEvent event(type, inWindow, window.mapToGlobal(inWindow), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(window.windowHandle(), &event);
    }
};

QList<int> selectedCells(const AdjustMatrixCellNumWt& grid)
{
    QList<int> selected;
    for (int number = 0; number < grid.matrixCellNumbers().size(); ++number) {
        if (grid.findMatrixCell(number)->isCellSelected())
            selected << number;
    }
    return selected;
}

} // namespace

class TestAdjustMatrixCellNumWt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createNumbersRowMajor();
    void drag_data();
    void drag();
    void floatingCopyFollowsOnlyAwayFromPressedCell();
    void cellIndexAtPoints();
    void wrongLengthNumbersIgnored();
    void clearForgetsCells();
};

void TestAdjustMatrixCellNumWt::initTestCase()
{
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
}

void TestAdjustMatrixCellNumWt::createNumbersRowMajor()
{
    GridWindow w(2, 3);
    QVERIFY(w.open());
    int rows = 0;
    int columns = 0;
    w.grid->getRowColumnCount(rows, columns);
    QCOMPARE(rows, 2);
    QCOMPARE(columns, 3);
    QCOMPARE(w.grid->matrixCellNumbers(), (QList<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(selectedCells(*w.grid), QList<int>());
    // Cell k at row k / 3, column k % 3, one white pixel apart.
    const MatrixCellForAdjustNum* first = w.grid->findMatrixCell(0);
    const MatrixCellForAdjustNum* last = w.grid->findMatrixCell(5);
    QCOMPARE(w.grid->findMatrixCell(4)->geometry().topLeft(),
             QPoint(first->width() + 1, first->height() + 1));
    QCOMPARE(last->geometry().bottomRight(), QPoint(399, 299));
    QCOMPARE(w.grid->grab().toImage().pixel(first->width(), 5), qRgb(255, 255, 255));
}

void TestAdjustMatrixCellNumWt::drag_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Steps: p(ress), m(ove) or r(elease), at a cell index, "out"side the grid or in the
    // "gap" between cells 0 and 1.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("swap") << 2 << 3 << QStringList{"p0", "m0", "m2", "m4", "r4"}
                          << QList<int>{5, 2, 3, 4, 1, 6} << QList<int>{4};
    QTest::newRow("swap with a neighbour") << 2 << 3 << QStringList{"p5", "m4", "r4"}
                                           << QList<int>{1, 2, 3, 4, 6, 5} << QList<int>{4};
    QTest::newRow("two swaps") << 2 << 3 << QStringList{"p0", "m5", "r5", "p5", "m3", "r3"}
                               << QList<int>{6, 2, 3, 1, 5, 4} << QList<int>{3};
    QTest::newRow("release outside every cell") << 2 << 3 << QStringList{"p1", "m3", "mout", "rout"}
                                                << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{1};
    QTest::newRow("release between cells") << 2 << 3 << QStringList{"p1", "m4", "mgap", "rgap"}
                                           << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{1};
    QTest::newRow("release on the pressed cell") << 2 << 3 << QStringList{"p2", "m5", "m2", "r2"}
                                                 << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{2};
    QTest::newRow("1 x 1") << 1 << 1 << QStringList{"p0", "mout", "m0", "mout", "rout"}
                           << QList<int>{1} << QList<int>{0};
    QTest::newRow("1 x 1, released on the cell") << 1 << 1 << QStringList{"p0", "mout", "m0", "r0"}
                                                 << QList<int>{1} << QList<int>{0};
    // A press between the cells grabs no cell: its release must not move the number of
    // the cell selected before, neither right after a press nor right after a drop.
    QTest::newRow("press between cells after a press") << 2 << 3 << QStringList{"p3", "r3", "pgap", "m5", "r5"}
                                                       << QList<int>{1, 2, 3, 4, 5, 6} << QList<int>{3};
    QTest::newRow("press between cells after a drop") << 2 << 3 << QStringList{"p0", "m3", "r3", "pgap", "m5", "r5"}
                                                      << QList<int>{4, 2, 3, 1, 5, 6} << QList<int>{3};
}

void TestAdjustMatrixCellNumWt::drag()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, selected);

    GridWindow w(rows, columns);
    QVERIFY(w.open());
    for (const QString& step : steps) {
        const QString where = step.mid(1);
        const int spot = where == QLatin1String("out") ? OutsideGrid
                         : where == QLatin1String("gap") ? BetweenCells
                                                         : where.toInt();
        switch (step.at(0).toLatin1()) {
        case 'p': w.press(spot); break;
        case 'm': w.move(spot); break;
        default: w.release(spot); break;
        }
    }

    QCOMPARE(w.grid->matrixCellNumbers(), numbers);
    QCOMPARE(selectedCells(*w.grid), selected);
    QVERIFY(w.grid->dragCell()->isHidden());
    QCOMPARE(w.grid->cursor().shape(), Qt::ArrowCursor);
}

void TestAdjustMatrixCellNumWt::floatingCopyFollowsOnlyAwayFromPressedCell()
{
    GridWindow w(2, 3);
    QVERIFY(w.open());
    const MatrixCellForAdjustNum* source = w.grid->findMatrixCell(1);
    const MatrixCellForAdjustNum* copy = w.grid->dragCell();
    QVERIFY(copy->isWindow());

    w.press(1);
    QCOMPARE(w.grid->selectedCellIndex(), 1);
    QVERIFY(source->isCellSelected());
    w.move(1);
    QVERIFY(copy->isHidden());
    QCOMPARE(w.grid->cursor().shape(), Qt::ClosedHandCursor);

    w.move(5);
    QVERIFY(copy->isVisible());
    QCOMPARE(copy->windowOpacity(), 0.8);
    QCOMPARE(copy->cellNumber(), 2);
    QVERIFY(copy->isCellSelected());
    QCOMPARE(copy->size(), source->size());
    const QPoint cursor = w.grid->mapToGlobal(w.point(5));
    QCOMPARE(copy->pos(), QPoint(int(cursor.x() - source->width() * 0.5), int(cursor.y() - source->height() * 0.5)));

    w.move(OutsideGrid); // still away from the pressed cell: the copy follows
    const QPoint outside = w.grid->mapToGlobal(w.point(OutsideGrid));
    QCOMPARE(copy->pos(), QPoint(int(outside.x() - source->width() * 0.5), int(outside.y() - source->height() * 0.5)));
    QVERIFY(copy->isVisible());

    w.move(1);
    QVERIFY(copy->isHidden());
    w.move(4);
    QVERIFY(copy->isVisible());
    w.release(4);
    QVERIFY(copy->isHidden());
    QCOMPARE(w.grid->findMatrixCell(4)->cellNumber(), 2);
    QCOMPARE(w.grid->selectedCellIndex(), 4);
}

void TestAdjustMatrixCellNumWt::cellIndexAtPoints()
{
    GridWindow w(2, 2);
    QVERIFY(w.open());
    const QRect cell3 = w.grid->findMatrixCell(3)->geometry();
    QCOMPARE(w.grid->matrixCellIndexAt(cell3.topLeft()), 3); // edges belong to the cell
    QCOMPARE(w.grid->matrixCellIndexAt(cell3.bottomRight()), 3);
    QCOMPARE(w.grid->matrixCellIndexAt(cell3.topLeft() - QPoint(1, 0)), -1); // the white line
    QCOMPARE(w.grid->matrixCellIndexAt(QPoint(-1, 0)), -1);
    QCOMPARE(w.grid->findMatrixCell(4), nullptr);
    QCOMPARE(w.grid->findMatrixCell(-1), nullptr);
}

void TestAdjustMatrixCellNumWt::wrongLengthNumbersIgnored()
{
    GridWindow w(2, 2);
    w.grid->setMatrixCellNumbers({4, 3, 2});
    QCOMPARE(w.grid->matrixCellNumbers(), (QList<int>{1, 2, 3, 4}));
    w.grid->setMatrixCellNumbers({4, 3, 2, 1, 5});
    QCOMPARE(w.grid->matrixCellNumbers(), (QList<int>{1, 2, 3, 4}));
    w.grid->setMatrixCellNumbers({4, 3, 2, 1});
    QCOMPARE(w.grid->matrixCellNumbers(), (QList<int>{4, 3, 2, 1}));
}

void TestAdjustMatrixCellNumWt::clearForgetsCells()
{
    GridWindow w(3, 4);
    QPointer<MatrixCellForAdjustNum> cell = w.grid->findMatrixCell(7);
    w.grid->clearMatrixCells();
    int rows = -1;
    int columns = -1;
    w.grid->getRowColumnCount(rows, columns);
    QCOMPARE(rows, 0);
    QCOMPARE(columns, 0);
    QCOMPARE(w.grid->matrixCellNumbers(), QList<int>());
    QCOMPARE(w.grid->matrixCellIndexAt(QPoint(10, 10)), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(cell.isNull());
    QVERIFY(w.grid->dragCell()); // the floating copy outlives the cells
}

QTEST_MAIN(TestAdjustMatrixCellNumWt)
#include "tst_adjustmatrixcellnumwt.moc"
