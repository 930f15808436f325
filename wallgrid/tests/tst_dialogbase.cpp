/*
 * Checks the shared dialog building blocks: a frameless dialog that follows the pointer while any
 * mouse button is held, the same drag driven through its public slots, an item delegate that
 * paints focused items exactly like unfocused ones, and the application style sheet giving a
 * dialog its white body and a button its blue look through dynamic properties. Helpers send
 * synthetic mouse events, paint one delegate item into an image, and compare colours with a small
 * tolerance. The style sheet is set only for its own test and cleared afterwards.
 */
#include "widgets/moveabledialog.h"
#include "widgets/nofocusstyleditemdelegate.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace WALLGRID;

namespace {

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, const QPoint& globalPos)
{
    // A release reports no buttons still held, while a press or move reports the given button; a
    // move with Qt::NoButton therefore means no button is held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, widget->mapFromGlobal(globalPos), globalPos, button, buttons, Qt::NoModifier);
    // Sent directly, so the dialog has handled the event before the next line checks its position.
    QApplication::sendEvent(widget, &event);
}

QImage paintItem(const QStyledItemDelegate& delegate, const QModelIndex& index, QStyle::State state)
{
    // Every call paints onto the same white 120 by 25 canvas, so two images differ only where the
    // delegate drew differently.
    QImage image(120, 25, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = state;
    option.palette = QApplication::palette();
    option.fontMetrics = QFontMetrics(QApplication::font());
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

bool near(QRgb pixel, const QColor& expected)
{
    const QColor c(pixel);
    // Each channel may be off by up to 12, so (10, 115, 200) still counts as near (0, 109, 204).
    return qAbs(c.red() - expected.red()) <= 12 && qAbs(c.green() - expected.green()) <= 12
        && qAbs(c.blue() - expected.blue()) <= 12;
}

} // namespace

class TestDialogBase : public QObject
{
    Q_OBJECT

private slots:
    void dragMovesWithAnyButton_data();
    void dragMovesWithAnyButton();
    void forwardedDrag();
    void focusedItemPaintsLikeUnfocused();
    void whiteBodyAndBlueButtonTakeEffect();
};

void TestDialogBase::dragMovesWithAnyButton_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestDialogBase::dragMovesWithAnyButton()
{
    QFETCH(int, button);
    const auto mouseButton = Qt::MouseButton(button);
    MoveableDialog dialog;
    QCOMPARE(dialog.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    dialog.resize(200, 100);
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();

    // A move before any press does nothing.
    sendMouse(&dialog, QEvent::MouseMove, Qt::NoButton, start + QPoint(90, 90));
    // A move with nothing pressed leaves the window where it was.
    QCOMPARE(dialog.pos(), start);

    const QPoint grab = start + QPoint(20, 10);
    sendMouse(&dialog, QEvent::MouseButtonPress, mouseButton, grab);
    sendMouse(&dialog, QEvent::MouseMove, mouseButton, grab + QPoint(50, 30));
    // The window moves by the same amount as the pointer since the press: grabbing at start + (20,
    // 10) and moving 50 right and 30 down puts the window at start + (50, 30).
    QCOMPARE(dialog.pos(), start + QPoint(50, 30));
    sendMouse(&dialog, QEvent::MouseMove, mouseButton, grab + QPoint(-10, 70));
    QCOMPARE(dialog.pos(), start + QPoint(-10, 70));
    sendMouse(&dialog, QEvent::MouseButtonRelease, mouseButton, grab + QPoint(-10, 70));

    // After the release, moves no longer drag the window.
    sendMouse(&dialog, QEvent::MouseMove, Qt::NoButton, grab + QPoint(200, 200));
    QCOMPARE(dialog.pos(), start + QPoint(-10, 70));
}

void TestDialogBase::forwardedDrag()
{
    MoveableDialog dialog;
    dialog.move(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();
    // The slots take global positions; a move before any press is ignored even when it points far
    // away.
    dialog.slotMouseMove(QPoint(0, 0));
    QCOMPARE(dialog.pos(), start);
    dialog.slotMousePress(start + QPoint(5, 5));
    dialog.slotMouseMove(start + QPoint(25, -15));
    // Pressing at start + (5, 5) and moving to start + (25, -15) is a shift of (20, -20), and the
    // window follows by exactly that.
    QCOMPARE(dialog.pos(), start + QPoint(20, -20));
    dialog.slotMouseRelease();
    dialog.slotMouseMove(start + QPoint(100, 100));
    QCOMPARE(dialog.pos(), start + QPoint(20, -20));
}

void TestDialogBase::focusedItemPaintsLikeUnfocused()
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("Channel 1")));
    const QModelIndex index = model.index(0, 0);
    const QStyle::State plain = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected;
    // Keyboard focus is the state in which a focus frame would be drawn.
    const QStyle::State focused = plain | QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;

    // The base delegate draws a focus frame here, so the comparison below means something.
    QStyledItemDelegate base;
    QVERIFY(paintItem(base, index, focused) != paintItem(base, index, plain));

    NoFocusStyledItemDelegate delegate;
    // Focus must leave no mark at all: the images have to match pixel for pixel.
    QCOMPARE(paintItem(delegate, index, focused), paintItem(delegate, index, plain));
    // Apart from focus, the delegate must paint like the base delegate.
    QCOMPARE(paintItem(delegate, index, plain), paintItem(base, index, plain));
}

void TestDialogBase::whiteBodyAndBlueButtonTakeEffect()
{
    // The style sheet comes from the compiled-in resources, so this test needs no working
    // directory.
    QFile styleSheet(QStringLiteral(":/style/wallgrid_style.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));

    MoveableDialog dialog;
    dialog.setAttribute(Qt::WA_TranslucentBackground);
    dialog.setProperty("whiteBodyWidget", true);
    dialog.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setProperty("blueButton", true);
    button->setGeometry(100, 120, 75, 26);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    const QImage image = dialog.grab().toImage();
    const QColor blue(0, 109, 204);
    // These points are inside the top strip of the body, the middle of the body and the button,
    // which starts at (100, 120).
    QVERIFY2(near(image.pixel(150, 10), blue), "title strip of the dialog body is not blue");
    QVERIFY2(near(image.pixel(150, 80), Qt::white), "dialog body is not white");
    QVERIFY2(near(image.pixel(105, 123), blue), "blueButton is not blue");

    // Clearing the style sheet keeps it from affecting later widgets in the same process.
    qApp->setStyleSheet(QString());
}

// Creates the application object the widgets need and runs the test slots in declaration order.
QTEST_MAIN(TestDialogBase)
#include "tst_dialogbase.moc"
