// The video grid: building, selecting, placing its cells, and what its splits send through
// the business object (to the recording SDK here; the test of the stage sends to a real
// simulator).
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/channelwt.h"
#include "invokedtest.h"
#include "stage/matrixcellforadjustvideo.h"
#include "recordingwall.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"

#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

namespace {

// What the grid sent to the SDK since the last clearCalls().
QStringList sentSplits()
{
    QStringList splits;
    for (const std::string& call : rec::calls()) {
        if (call.rfind("splitScreen", 0) == 0)
            splits << QString::fromStdString(call);
    }
    return splits;
}

// The cells' places: a geometry per placed cell, an empty rectangle for a hidden one.
QList<QRect> places(const AdjustMatrixCellVideoWt& grid)
{
    QList<QRect> rects;
    for (const MatrixCellForAdjustVideo* cell : grid.matrixCells())
        rects << (cell->isHidden() ? QRect() : cell->geometry());
    return rects;
}

// rows x columns cells of size w x h from the top left; the rest of count hidden.
QList<QRect> gridPlaces(int rows, int columns, int w, int h, int count)
{
    QList<QRect> rects;
    for (int k = 0; k < count; ++k)
        rects << (k < rows * columns ? QRect(k % columns * w, k / columns * h, w, h) : QRect());
    return rects;
}

// How a lone cell of four windows shows its first window's name.
struct NamedCell
{
    QString name;
    bool bold = false;
    int height = 120;
};

// The cell as shown from the image it keeps: a look is kept from its second paint on.
QImage shownFromKept(QWidget& cell)
{
    cell.grab();
    cell.grab();
    return cell.grab().toImage();
}

// The cell painted as `look` gives it, the window lines and the name as drawn.
QImage paintedCell(MatrixCellForAdjustVideo& cell, const NamedCell& look)
{
    cell.ensurePolished(); // else the style sheet's font replaces the one set here
    QFont font = cell.font();
    font.setBold(look.bold);
    cell.setFont(font);
    cell.resize(240, look.height);
    cell.setSplitScreenCount(4);
    cell.layout()->activate();
    cell.setChannelNames({look.name});
    return shownFromKept(cell);
}

// What a cell keeps in one image with its background.
struct CellCover
{
    int number = 3;
    int split = 4;
    QStringList names{QStringLiteral("North gate")};
    bool selected = false;
};

QImage paintedCell(MatrixCellForAdjustVideo& cell, const CellCover& cover)
{
    cell.ensurePolished();
    cell.resize(240, 120);
    cell.setCellNumber(cover.number);
    cell.setSplitScreenCount(cover.split);
    cell.layout()->activate();
    cell.setChannelNames(cover.names);
    cell.setCellSelected(cover.selected);
    return shownFromKept(cell);
}

} // namespace

Q_DECLARE_METATYPE(NamedCell)
Q_DECLARE_METATYPE(CellCover)

class TestAdjustMatrixCellVideoWt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void createBuildsUnnumberedGridAndSelectsFirst();
    void createWithoutPositionsIsEmpty_data();
    void createWithoutPositionsIsEmpty();
    void clickSelectsOnlyThatCell();
    void relayoutPlacesCells_data();
    void relayoutPlacesCells();
    void relayoutPlacesOnceThenLetsGo();
    void numbersAndLookupByNumber();
    void splitSelectedTellsServerScreenIndex();
    void splitWithoutScreenSendsNothing();
    void reportedSplitsSendNothing();
    void namesShowTheirOwnLook_data();
    void namesShowTheirOwnLook();
    void namesAreTheTextDrawnInPlace_data();
    void namesAreTheTextDrawnInPlace();
    void coverShowsItsOwnState_data();
    void coverShowsItsOwnState();
    void everyPaintOfALookIsTheSame();

private:
    QTemporaryDir m_programDir;
    QWidget m_window;
    AdjustMatrixCellVideoWt* m_grid = nullptr;
};

void TestAdjustMatrixCellVideoWt::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    m_window.resize(600, 300);
    m_grid = new AdjustMatrixCellVideoWt(&m_window);
    m_grid->resize(600, 300);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestAdjustMatrixCellVideoWt::init()
{
    m_grid->resize(600, 300);
    m_grid->createMatrixCells(3, 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rec::clearCalls();
}

void TestAdjustMatrixCellVideoWt::createBuildsUnnumberedGridAndSelectsFirst()
{
    const QList<MatrixCellForAdjustVideo*> cells = m_grid->matrixCells();
    QCOMPARE(cells.size(), 12);
    for (int k = 0; k < cells.size(); ++k) {
        QCOMPARE(cells.at(k)->cellIndex(), k);
        QCOMPARE(cells.at(k)->cellNumber(), -1);
        QCOMPARE(cells.at(k)->splitScreenCount(), -1);
        QCOMPARE(cells.at(k)->isCellSelected(), k == 0);
    }
    QCOMPARE(m_grid->selectedCellIndex(), 0);
    QCOMPARE(places(*m_grid), gridPlaces(3, 4, 150, 100, 12));
    QCOMPARE(m_grid->findChildren<MatrixCellForAdjustVideo*>().size(), 12); // the old ones are gone
}

void TestAdjustMatrixCellVideoWt::createWithoutPositionsIsEmpty_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("0 x 5") << 0 << 5;
    QTest::newRow("3 x 0") << 3 << 0;
    QTest::newRow("-2 x -3") << -2 << -3;
}

void TestAdjustMatrixCellVideoWt::createWithoutPositionsIsEmpty()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    m_grid->createMatrixCells(rows, columns);
    QVERIFY(m_grid->matrixCells().isEmpty());
    QCOMPARE(m_grid->selectedCellNumber(), -1);
    QCOMPARE(m_grid->findMatrixCell(0), nullptr);
    m_grid->splitSelectedCell(4);
    m_grid->relayoutMatrixCells(3, 4);
    QCOMPARE(sentSplits(), QStringList());
}

void TestAdjustMatrixCellVideoWt::clickSelectsOnlyThatCell()
{
    m_grid->setMatrixCellNumbers({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    MatrixCellForAdjustVideo* cell = m_grid->findMatrixCell(6);
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(m_grid->selectedCellIndex(), 6);
    QCOMPARE(m_grid->selectedCellNumber(), 6);
    for (const MatrixCellForAdjustVideo* other : m_grid->matrixCells())
        QCOMPARE(other->isCellSelected(), other == cell);

    // A press on one of its video windows selects the cell too.
    cell = m_grid->findMatrixCell(9);
    cell->setSplitScreenCount(4);
    cell->layout()->activate();
    QTest::mouseClick(cell->channelWts().at(3), Qt::LeftButton);
    QCOMPARE(m_grid->selectedCellIndex(), 9);
}

void TestAdjustMatrixCellVideoWt::relayoutPlacesCells_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<QRect>>("expected");
    // The grid is 600 x 300 and holds the 12 cells of a 3 x 4 wall.
    QTest::newRow("3 x 4") << 3 << 4 << gridPlaces(3, 4, 150, 100, 12);
    QTest::newRow("2 x 6") << 2 << 6 << gridPlaces(2, 6, 100, 150, 12);
    // More positions than cells: the missing ones stay empty, keeping their share.
    QTest::newRow("4 x 4") << 4 << 4 << gridPlaces(4, 4, 150, 75, 12);
    QTest::newRow("5 x 5") << 5 << 5 << gridPlaces(5, 5, 120, 60, 12);
    // Fewer positions than cells: the cells without a place are hidden.
    QTest::newRow("2 x 3") << 2 << 3 << gridPlaces(2, 3, 200, 150, 12);
    QTest::newRow("1 x 1") << 1 << 1 << gridPlaces(1, 1, 600, 300, 12);
    // No positions: the cells stay where they were.
    QTest::newRow("0 x 4") << 0 << 4 << gridPlaces(3, 4, 150, 100, 12);
    QTest::newRow("-3 x -4") << -3 << -4 << gridPlaces(3, 4, 150, 100, 12);
}

void TestAdjustMatrixCellVideoWt::relayoutPlacesCells()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QList<QRect>, expected);
    m_grid->relayoutMatrixCells(rows, columns);
    QCOMPARE(places(*m_grid), expected);

    // A later layout that has a place for every cell shows the hidden ones again.
    m_grid->relayoutMatrixCells(3, 4);
    QCOMPARE(places(*m_grid), gridPlaces(3, 4, 150, 100, 12));
}

void TestAdjustMatrixCellVideoWt::relayoutPlacesOnceThenLetsGo()
{
    m_grid->relayoutMatrixCells(3, 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_grid->layout(), nullptr);

    // The grid does not follow its size by itself; its owner lays it out again.
    m_grid->resize(300, 150);
    QCoreApplication::processEvents();
    QCOMPARE(places(*m_grid), gridPlaces(3, 4, 150, 100, 12));
    m_grid->relayoutMatrixCells(3, 4);
    QCOMPARE(places(*m_grid), gridPlaces(3, 4, 75, 50, 12));

    // Two calls before the event loop runs: the second replaces the first's layout.
    m_grid->relayoutMatrixCells(2, 6);
    m_grid->relayoutMatrixCells(6, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(places(*m_grid), gridPlaces(6, 2, 150, 25, 12));
}

void TestAdjustMatrixCellVideoWt::numbersAndLookupByNumber()
{
    const QList<int> numbers{3, 1, 2, 4, 12, 11, 10, 9, 5, 6, 7, 8};
    m_grid->setMatrixCellNumbers(numbers.mid(0, 11)); // one short: ignored
    QCOMPARE(m_grid->findMatrixCell(0)->cellNumber(), -1);
    m_grid->setMatrixCellNumbers(numbers);
    for (int k = 0; k < numbers.size(); ++k)
        QCOMPARE(m_grid->findMatrixCell(k)->cellNumber(), numbers.at(k));
    QCOMPARE(m_grid->findMatrixCellByNumber(12), m_grid->findMatrixCell(4));
    QCOMPARE(m_grid->findMatrixCellByNumber(13), nullptr);
    QCOMPARE(m_grid->selectedCellNumber(), 3);
}

void TestAdjustMatrixCellVideoWt::splitSelectedTellsServerScreenIndex()
{
    m_grid->setMatrixCellNumbers({3, 1, 2, 4, 12, 11, 10, 9, 5, 6, 7, 8});
    m_grid->slotMatrixCellClicked(4);
    m_grid->splitSelectedCell(9);
    MatrixCellForAdjustVideo* cell = m_grid->findMatrixCell(4);
    QCOMPARE(cell->splitScreenCount(), 9);
    QCOMPARE(cell->channelWts().size(), 9);

    // Told again even though the cell already shows 9 windows; the cell stays as it is.
    const QList<ChannelWt*> windows = cell->channelWts();
    m_grid->splitSelectedCell(9);
    QCOMPARE(cell->channelWts(), windows);
    QCOMPARE(sentSplits(), (QStringList{"splitScreen(11,9)", "splitScreen(11,9)"}));
}

void TestAdjustMatrixCellVideoWt::splitWithoutScreenSendsNothing()
{
    // The cells have no numbers yet: there is no screen to tell the server about.
    m_grid->splitSelectedCell(4);
    QCOMPARE(m_grid->findMatrixCell(0)->splitScreenCount(), -1);
    QCOMPARE(sentSplits(), QStringList());
}

void TestAdjustMatrixCellVideoWt::reportedSplitsSendNothing()
{
    m_grid->setMatrixCellNumbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    m_grid->splitAllCells(4);
    m_grid->splitCellByNumber(7, 16);
    m_grid->splitCellByNumber(99, 36);
    for (const MatrixCellForAdjustVideo* cell : m_grid->matrixCells())
        QCOMPARE(cell->splitScreenCount(), cell->cellNumber() == 7 ? 16 : 4);
    QCOMPARE(sentSplits(), QStringList());
}

void TestAdjustMatrixCellVideoWt::namesShowTheirOwnLook_data()
{
    QTest::addColumn<NamedCell>("first");
    QTest::addColumn<NamedCell>("then");
    QTest::newRow("another name as long") << NamedCell{"North gate"} << NamedCell{"South gate"};
    QTest::newRow("the same name in bold") << NamedCell{"Loading bay"} << NamedCell{"Loading bay", true};
    QTest::newRow("the same name in higher windows") << NamedCell{"Lobby"} << NamedCell{"Lobby", false, 80};
    QTest::newRow("markup is shown as it is") << NamedCell{"<b>Yard</b>"} << NamedCell{"Yard", true};
    QTest::newRow("elided at another width") << NamedCell{"Camera at the far end of the east car park"}
                                              << NamedCell{"Camera at the far end of the east car park", false, 60};
}

// Names are laid out once and kept: a cell that showed one look and then another shows just
// what a cell showing only the other does, and never what it showed before.
void TestAdjustMatrixCellVideoWt::namesShowTheirOwnLook()
{
    QFETCH(NamedCell, first);
    QFETCH(NamedCell, then);
    MatrixCellForAdjustVideo fresh;
    const QImage expected = paintedCell(fresh, then); // kept before the first look is ever shown

    MatrixCellForAdjustVideo cell;
    const QImage before = paintedCell(cell, first);
    const QImage after = paintedCell(cell, then);
    QVERIFY(after != before);
    QCOMPARE(after, expected);
}

void TestAdjustMatrixCellVideoWt::namesAreTheTextDrawnInPlace_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<QSize>("size");
    QTest::newRow("4 windows") << 4 << QSize(240, 120);
    QTest::newRow("9 windows") << 9 << QSize(300, 200);
    QTest::newRow("16 windows, odd size") << 16 << QSize(267, 151);
}

// The names a cell keeps in its image are the very pixels of names drawn straight onto it:
// every window's name, in every row of windows, where it belongs.
void TestAdjustMatrixCellVideoWt::namesAreTheTextDrawnInPlace()
{
    QFETCH(int, split);
    QFETCH(QSize, size);
    MatrixCellForAdjustVideo cell;
    cell.ensurePolished();
    cell.resize(size);
    cell.setSplitScreenCount(split);
    cell.layout()->activate();
    QStringList names;
    for (int window = 1; window <= split; ++window)
        names << (window % 3 == 0 ? QString() : QStringLiteral("Camera %1 at the gate").arg(window));

    QImage expected = cell.grab().toImage(); // no names yet
    {
        QPainter painter(&expected);
        NameFont font(ChannelWt::nameFont(cell.font(), cell.channelWts().first()->height()));
        painter.setFont(font.font());
        painter.setPen(QColor(0xcf, 0xe8, 0xff));
        for (int window = 0; window < split; ++window) {
            cell.channelWts().at(window)->setChannelName(names.at(window));
            cell.channelWts().at(window)->paintName(painter, font);
        }
    }
    cell.setChannelNames(names);
    QCOMPARE(shownFromKept(cell), expected);
}

void TestAdjustMatrixCellVideoWt::coverShowsItsOwnState_data()
{
    QTest::addColumn<CellCover>("first");
    QTest::addColumn<CellCover>("then");
    const CellCover shown;
    CellCover number = shown;
    number.number = 8;
    CellCover split = shown;
    split.split = 9;
    CellCover noNames = shown;
    noNames.names.clear();
    CellCover selected = shown;
    selected.selected = true;
    CellCover moreNames = shown;
    moreNames.names << QStringLiteral("South gate");
    QTest::newRow("another number") << shown << number;
    QTest::newRow("another split") << shown << split;
    QTest::newRow("names taken away") << shown << noNames;
    QTest::newRow("names given") << noNames << shown;
    QTest::newRow("selected") << shown << selected;
    QTest::newRow("unselected") << selected << shown;
    QTest::newRow("a name more") << shown << moreNames;
}

// A cell keeps its background, number, lines and names as one image: after any change it
// shows what a cell that only ever had the new state shows, never the image from before.
void TestAdjustMatrixCellVideoWt::coverShowsItsOwnState()
{
    QFETCH(CellCover, first);
    QFETCH(CellCover, then);
    MatrixCellForAdjustVideo cell;
    const QImage before = paintedCell(cell, first);
    const QImage after = paintedCell(cell, then);
    MatrixCellForAdjustVideo fresh;
    QVERIFY(after != before);
    QCOMPARE(after, paintedCell(fresh, then));
}

// A look is painted straight onto the cell the first time, into the image kept the second
// time, and copied from it after that: all three show the same, for two cells painted in turn
// at a size neither had before.
void TestAdjustMatrixCellVideoWt::everyPaintOfALookIsTheSame()
{
    MatrixCellForAdjustVideo one;
    MatrixCellForAdjustVideo other;
    CellCover otherCover;
    otherCover.number = 5;
    otherCover.names = QStringList{QStringLiteral("South gate"), QStringLiteral("Yard")};
    const QImage oneShown = paintedCell(one, CellCover());
    const QImage otherShown = paintedCell(other, otherCover);
    QVERIFY(oneShown != otherShown);

    for (MatrixCellForAdjustVideo* cell : {&one, &other}) {
        cell->resize(cell->width() - 3, cell->height() + 1);
        cell->layout()->activate();
    }
    QList<QImage> onePaints;
    QList<QImage> otherPaints;
    for (int paint = 0; paint < 3; ++paint) {
        onePaints << one.grab().toImage();
        otherPaints << other.grab().toImage();
    }
    QVERIFY(onePaints.first() != otherPaints.first());
    QVERIFY(onePaints.first().size() != oneShown.size());
    QCOMPARE(onePaints.at(1), onePaints.first());
    QCOMPARE(onePaints.at(2), onePaints.first());
    QCOMPARE(otherPaints.at(1), otherPaints.first());
    QCOMPARE(otherPaints.at(2), otherPaints.first());
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestAdjustMatrixCellVideoWt>(argc, argv);
}

#include "tst_adjustmatrixcellvideowt.moc"
