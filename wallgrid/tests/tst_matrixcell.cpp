// The cells paint what the operator reads off the wall: checked on rendered pixels.
#include "stage/channelwt.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "core/wallgridinit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace WALLGRID;

namespace {

// Exact colours the cells are expected to show; pixels are compared with these for exact equality.
const QRgb background = qRgb(0x00, 0x1f, 0x3a);
const QRgb selectedBackground = qRgb(0x00, 0x2a, 0x4d);
const QRgb videoBorder = qRgb(0x26, 0xea, 0xe4);
const QRgb selectedBorder = qRgb(0xff, 0xc1, 0x1a);
const QRgb white = qRgb(0xff, 0xff, 0xff);

// Chooses the cell class under test. It is declared as a metatype below so that it can serve as a
// data column.
enum Kind { Numbering, Video };

std::unique_ptr<MatrixCell> makeCell(Kind kind)
{
    if (kind == Numbering)
        return std::make_unique<MatrixCellForAdjustNum>();
    return std::make_unique<MatrixCellForAdjustVideo>();
}

// The cell as shown from the image it keeps: a look is kept from its second paint on.
QImage render(MatrixCell& cell)
{
    // Waits until the cell is exposed, and returns a null image if it never is; callers check for
    // that.
    cell.show();
    if (!QTest::qWaitForWindowExposed(&cell))
        return QImage();
    // These two grabs are thrown away, so the grab returned comes from a paint after the look has
    // been kept.
    cell.grab();
    cell.grab();
    return cell.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The rectangle of the pixels that are neither the background nor the border.
QRect inkBounds(const QImage& image)
{
    // Starts empty and grows by one pixel at a time, so a cell with no number gives an empty
    // QRect.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only the plain background and the video border are excluded, so anti-aliased edges
            // count as ink, and so do a selected cell's colours.
            if (pixel != background && pixel != videoBorder)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

int countPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestMatrixCell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numberFollowsShorterSide_data();
    void numberFollowsShorterSide();
    void numberIsTheTextDrawnInPlace_data();
    void numberIsTheTextDrawnInPlace();
    void noNumberBelowOne_data();
    void noNumberBelowOne();
    void selectionLook_data();
    void selectionLook();
    void newStyleSheetShows();
    void lookFollowsContainerStyleSheet();
    void splitLinesAtComputedPositions_data();
    void splitLinesAtComputedPositions();
    void pressReportsIndexAndIsConsumed();
    void splitIgnoresZeroNegativeAndRepeat();
    void splitToFewerWindowsLeavesExactlyThose();
};

void TestMatrixCell::initTestCase()
{
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the style sheet gives the cells their look
}

void TestMatrixCell::numberFollowsShorterSide_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QRgb>("ink");
    // The expected point size is 0.4 of the shorter side, cut to an int: 120 gives 48, 90 gives
    // 36, 151 gives 60, 101 gives 40 and 70 gives 28. Video numbers are italic and grey.
    QTest::newRow("numbering, wide: height") << Numbering << QSize(300, 120) << 48 << white;
    QTest::newRow("numbering, tall: width") << Numbering << QSize(90, 300) << 36 << white;
    QTest::newRow("numbering, square: width") << Numbering << QSize(151, 151) << 60 << white;
    QTest::newRow("video, wide: height") << Video << QSize(310, 101) << 40 << qRgb(0x80, 0x80, 0x80);
    QTest::newRow("video, tall: width") << Video << QSize(70, 260) << 28 << qRgb(0x80, 0x80, 0x80);
}

void TestMatrixCell::numberFollowsShorterSide()
{
    QFETCH(Kind, kind);
    QFETCH(QSize, size);
    QFETCH(int, pointSize);
    QFETCH(QRgb, ink);

    auto cell = makeCell(kind);
    cell->setFixedSize(size);
    cell->setCellNumber(8);
    const QImage image = render(*cell);
    QVERIFY(!image.isNull());

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setItalic(kind == Video);
    // Gives the height of the drawn "8" in the expected font, measured on the cell's own device so
    // its DPI applies. Up to 2 pixels of difference are allowed.
    const QRect glyph = QFontMetrics(font, cell.get()).tightBoundingRect(QStringLiteral("8"));
    const QRect drawn = inkBounds(image);
    QVERIFY2(qAbs(drawn.height() - glyph.height()) <= 2,
             qPrintable(QStringLiteral("drawn %1 px high, expected %2").arg(drawn.height()).arg(glyph.height())));
    // The ink must be centred within 3 pixels on each axis.
    QVERIFY(qAbs(drawn.center().x() - size.width() / 2) <= 3);
    QVERIFY(qAbs(drawn.center().y() - size.height() / 2) <= 3);
    QVERIFY(countPixels(image, ink) > 0); // the number's own colour, not just its anti-aliasing
}

void TestMatrixCell::numberIsTheTextDrawnInPlace_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("number");
    // Sizes on either side of 64-pixel glyphs, of both parities; each cell is first shown at
    // another size, so a number kept from that paint would show.
    QTest::newRow("numbering, small") << Numbering << QSize(90, 61) << 7;
    QTest::newRow("numbering, large") << Numbering << QSize(266, 150) << 36;
    QTest::newRow("numbering, large, odd") << Numbering << QSize(267, 151) << 36;
    QTest::newRow("video, small") << Video << QSize(75, 120) << 12;
    QTest::newRow("video, large") << Video << QSize(213, 120) << 8;
    QTest::newRow("video, larger, odd") << Video << QSize(321, 199) << 25;
}

// The number looks exactly as the text drawn straight onto the cell would.
void TestMatrixCell::numberIsTheTextDrawnInPlace()
{
    QFETCH(Kind, kind);
    QFETCH(QSize, size);
    QFETCH(int, number);

    auto cell = makeCell(kind);
    // The first paint uses the transposed size, so a number kept from that paint would not match
    // at the real size.
    cell->setFixedSize(size.transposed());
    cell->setCellNumber(number);
    render(*cell);
    cell->setFixedSize(size);
    const QImage drawn = render(*cell);
    QVERIFY(!drawn.isNull());

    // Setting -1 removes the number, which gives the bare cell to paint the expected text onto.
    cell->setCellNumber(-1);
    QImage expected = render(*cell);
    // Gives the image the cell's logical DPI, so that a point size turns into the same pixels as
    // on the widget; 96 dpi, for example, gives 96 / 0.0254, about 3780 dots per metre.
    expected.setDotsPerMeterX(qRound(cell->logicalDpiX() / 0.0254));
    expected.setDotsPerMeterY(qRound(cell->logicalDpiY() / 0.0254));
    QPainter painter(&expected);
    QFont font(QStringLiteral("Arial"));
    // For example, 266 x 150 gives int(0.4 * 150) = 60, and 90 x 61 gives int(24.4) = 24.
    font.setPointSize(int(0.4 * qMin(size.width(), size.height())));
    font.setItalic(kind == Video);
    painter.setFont(font);
    painter.setPen(kind == Video ? Qt::darkGray : Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::number(number));
    painter.end();
    // Requires an exact match, pixel for pixel.
    QCOMPARE(drawn, expected);
}

void TestMatrixCell::noNumberBelowOne_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::newRow("numbering, -1") << Numbering << -1;
    QTest::newRow("numbering, 0") << Numbering << 0;
    QTest::newRow("video, -1") << Video << -1;
    QTest::newRow("video, 0") << Video << 0;
}

void TestMatrixCell::noNumberBelowOne()
{
    QFETCH(Kind, kind);
    QFETCH(int, number);
    auto cell = makeCell(kind);
    cell->setFixedSize(200, 150);
    cell->setCellNumber(7);
    QVERIFY(!inkBounds(render(*cell)).isEmpty()); // the check below can see a number

    cell->setCellNumber(number);
    // The cell still reports the number it was given, even though none is drawn.
    QCOMPARE(cell->cellNumber(), number);
    QCOMPARE(inkBounds(render(*cell)), QRect());
}

void TestMatrixCell::selectionLook_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("borderWidth");
    QTest::addColumn<QRgb>("border");
    QTest::addColumn<QRgb>("fill");
    // Border widths: an unselected numbering cell has none, an unselected video cell has 1, and a
    // selected cell of either kind has 2.
    QTest::newRow("numbering") << Numbering << false << 0 << background << background;
    QTest::newRow("numbering, selected") << Numbering << true << 2 << selectedBorder << selectedBackground;
    QTest::newRow("video") << Video << false << 1 << videoBorder << background;
    QTest::newRow("video, selected") << Video << true << 2 << selectedBorder << selectedBackground;
}

void TestMatrixCell::selectionLook()
{
    QFETCH(Kind, kind);
    QFETCH(bool, selected);
    QFETCH(int, borderWidth);
    QFETCH(QRgb, border);
    QFETCH(QRgb, fill);

    auto cell = makeCell(kind);
    cell->setFixedSize(60, 40);
    // Starts from the opposite state, so that the test covers a change of selection and not only
    // the initial look.
    cell->setCellSelected(!selected);
    render(*cell);
    cell->setCellSelected(selected); // a change after the first paint must show
    QCOMPARE(cell->isCellSelected(), selected);
    const QImage image = render(*cell);
    // Checks the middle of each edge: for the 60 x 40 cell that is x = i and 59 - i on row 20, and
    // y = i and 39 - i on column 30.
    for (int i = 0; i < borderWidth; ++i) {
        QCOMPARE(image.pixel(i, 20), border);
        QCOMPARE(image.pixel(59 - i, 20), border);
        QCOMPARE(image.pixel(30, i), border);
        QCOMPARE(image.pixel(30, 39 - i), border);
    }
    // The first pixel inside the border must already be the fill colour.
    QCOMPARE(image.pixel(borderWidth, 20), fill);
    QCOMPARE(image.pixel(30, 20), fill);
}

// Cells that look alike share what they paint; a style sheet set later must still show.
void TestMatrixCell::newStyleSheetShows()
{
    MatrixCellForAdjustVideo cell;
    cell.setFixedSize(60, 40);
    QCOMPARE(render(cell).pixel(30, 20), background);

    const QString programStyle = qApp->styleSheet();
    qApp->setStyleSheet(programStyle + QStringLiteral("QWidget[matrixVideoCell=\"true\"] { background-color: #102030; }"));
    const QRgb changed = render(cell).pixel(30, 20);
    // The program's style sheet is restored before the compare, because a failing QCOMPARE returns
    // at once and would otherwise leave the changed sheet in place for later tests.
    qApp->setStyleSheet(programStyle);
    QCOMPARE(changed, qRgb(0x10, 0x20, 0x30));
    // Getting the plain background back shows that the shared look follows the sheet again.
    QCOMPARE(render(cell).pixel(30, 20), background);
}

// Cells of one size but under containers styled apart do not share a look.
void TestMatrixCell::lookFollowsContainerStyleSheet()
{
    QWidget plain;
    QWidget tinted;
    tinted.setStyleSheet(QStringLiteral("QWidget[matrixVideoCell=\"true\"] { background-color: #102030; }"));
    QList<QRgb> fills;
    // Each container is its own top-level window with a same-sized cell, so only the container's
    // style sheet differs between the two.
    for (QWidget* container : {&plain, &tinted}) {
        auto* cell = new MatrixCellForAdjustVideo(container);
        cell->setFixedSize(60, 40);
        container->resize(60, 40);
        container->show();
        QVERIFY(QTest::qWaitForWindowExposed(container));
        fills << cell->grab().toImage().pixel(30, 20);
    }
    QCOMPARE(fills.at(0), background);
    QCOMPARE(fills.at(1), qRgb(0x10, 0x20, 0x30));
}

void TestMatrixCell::splitLinesAtComputedPositions_data()
{
    QTest::addColumn<int>("splitCount");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("ys");
    // A 301 x 203 cell: dx = 301 / n, dy = 203 / n, lines at the integer parts of i * d.
    QTest::newRow("1: none") << 1 << QList<int>() << QList<int>();
    QTest::newRow("4") << 4 << QList<int>{150} << QList<int>{101};
    QTest::newRow("9") << 9 << QList<int>{100, 200} << QList<int>{67, 135};
    QTest::newRow("36") << 36 << QList<int>{50, 100, 150, 200, 250} << QList<int>{33, 67, 101, 135, 169};
}

void TestMatrixCell::splitLinesAtComputedPositions()
{
    QFETCH(int, splitCount);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, ys);

    MatrixCellForAdjustVideo cell;
    cell.setFixedSize(301, 203);
    cell.setSplitScreenCount(splitCount);
    QCOMPARE(cell.splitScreenCount(), splitCount);
    const QImage image = render(cell);

    for (int x : xs) {
        for (int y = 0; y < image.height(); ++y)
            QCOMPARE(image.pixel(x, y), white);
    }
    for (int y : ys) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), white);
    }
    // ... and no white anywhere else.
    const int lines = xs.size() * image.height() + ys.size() * image.width() - xs.size() * ys.size();
    QCOMPARE(countPixels(image, white), lines);
}

void TestMatrixCell::pressReportsIndexAndIsConsumed()
{
    QWidget holder;
    auto* cell = new MatrixCellForAdjustNum(&holder);
    cell->setGeometry(10, 10, 50, 50);
    cell->setCellIndex(5);
    QSignalSpy clicked(cell, &MatrixCell::signalMatrixCellClicked);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Ignored beforehand, so if the event is accepted afterwards, the cell accepted it.
    press.ignore();
    QApplication::sendEvent(cell, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toInt(), 5);

    // Moves are left to the grid that holds the cell.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 8), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // Accepted beforehand, so a cleared flag shows that the cell ignored the move and left it to
    // its parent.
    move.accept();
    QApplication::sendEvent(cell, &move);
    QVERIFY(!move.isAccepted());
}

void TestMatrixCell::splitIgnoresZeroNegativeAndRepeat()
{
    MatrixCellForAdjustVideo cell;
    cell.setSplitScreenCount(9);
    const QList<ChannelWt*> windows = cell.channelWts();
    QCOMPARE(windows.size(), 9);
    // 0, a negative count and the current count 9 must all leave both the count and the same
    // window objects unchanged.
    for (int count : {0, -4, 9}) {
        cell.setSplitScreenCount(count);
        QCOMPARE(cell.splitScreenCount(), 9);
        QCOMPARE(cell.channelWts(), windows);
    }
}

void TestMatrixCell::splitToFewerWindowsLeavesExactlyThose()
{
    MatrixCellForAdjustVideo cell;
    cell.resize(200, 200);
    cell.setSplitScreenCount(16);
    cell.setSplitScreenCount(4);
    // Windows dropped by the smaller split leave the child list only after deferred deletions have
    // run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QList<ChannelWt*> children = cell.findChildren<ChannelWt*>();
    QCOMPARE(children.size(), 4);
    QCOMPARE(cell.channelWts().size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(cell.channelWts().at(i)->channelWtIndex(), i);

    // 2 x 2 windows inside the 2-pixel margins and spacing.
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    // Each window measures (200 - 2 - 2 - 2) / 2 = 97 pixels, and the second row and column start
    // at 2 + 97 + 2 = 101.
    QCOMPARE(cell.channelWts().at(0)->geometry(), QRect(2, 2, 97, 97));
    QCOMPARE(cell.channelWts().at(3)->geometry(), QRect(101, 101, 97, 97));
}

QTEST_MAIN(TestMatrixCell)
#include "tst_matrixcell.moc"
