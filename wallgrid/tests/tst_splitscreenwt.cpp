// The split pop-up and the operation buttons box on their own.
#include "core/wallgridinit.h"
#include "looks.h"
#include "stage/matrixoperbuttonsbox.h"
#include "stage/splitscreenwt.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace WALLGRID;

// Each test builds its own pop-up or box, so no state carries from one test to the next.
class TestSplitScreenWt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choiceIsAnnouncedAndHides_data();
    void choiceIsAnnouncedAndHides();
    void losingTheFocusHides();
    void buttonRows_data();
    void buttonRows();
    void labelsStandOut_data();
    void labelsStandOut();
};

void TestSplitScreenWt::initTestCase()
{
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the style sheet gives the pop-up its look
}

void TestSplitScreenWt::choiceIsAnnouncedAndHides_data()
{
    QTest::addColumn<int>("count");
    // One row per offered split; these are the same six counts that the set-channels dialog lists.
    for (int count : {1, 4, 9, 16, 25, 36})
        QTest::addRow("%d", count) << count;
}

void TestSplitScreenWt::choiceIsAnnouncedAndHides()
{
    QFETCH(int, count);
    SplitScreenWt popup;
    popup.show();
    QSignalSpy chosen(&popup, &SplitScreenWt::sigSpliteButtonClicked);
    // Buttons are named "splitScreen_<count>" and carry a true property of that same name.
    auto* button = popup.findChild<QPushButton*>(QStringLiteral("splitScreen_%1").arg(count));
    QVERIFY(button);
    QVERIFY(button->property(qPrintable(button->objectName())).toBool()); // the style sheet's hook
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toInt(), count);
    QVERIFY(!popup.isVisible());
}

void TestSplitScreenWt::losingTheFocusHides()
{
    SplitScreenWt popup;
    QCOMPARE(popup.size(), QSize(119, 75));
    popup.show();
    // A focus-out sent directly, without another window taking the focus, is enough to hide the
    // pop-up.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&popup, &focusOut);
    QVERIFY(!popup.isVisible());
}

void TestSplitScreenWt::buttonRows_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("normalShown");
    // State 1 shows the normal row and state 2 the arrange row; any other value leaves the rows as
    // they were.
    QTest::newRow("normal") << 1 << true;
    QTest::newRow("arrange") << 2 << false;
    QTest::newRow("anything else changes nothing") << 7 << false;
}

void TestSplitScreenWt::buttonRows()
{
    QFETCH(int, state);
    QFETCH(bool, normalShown);
    MatrixOperButtonsBox box;
    box.show();
    // State 2 is set first, so the row with 7 shows that an unknown state keeps the arrange row
    // instead of falling back to the normal one.
    box.setButtonsState(2);
    box.setButtonsState(state);
    QCOMPARE(box.findChild<QWidget*>("normalStateWt")->isVisible(), normalShown);
    QCOMPARE(box.findChild<QWidget*>("arrangeStateWt")->isVisible(), !normalShown);
    QCOMPARE(box.findChildren<QPushButton*>().size(), 10); // with the presets
    QCOMPARE(box.arrangeScreenBt()->size(), QSize(73, 39));
}

void TestSplitScreenWt::labelsStandOut_data()
{
    // Reuses the six split counts as rows.
    choiceIsAnnouncedAndHides_data();
}

// Each count can be read against the pop-up's background.
void TestSplitScreenWt::labelsStandOut()
{
    QFETCH(int, count);
    SplitScreenWt popup;
    popup.show();
    const auto labels = popup.findChildren<QLabel*>();
    QLabel* label = nullptr;
    for (QLabel* candidate : labels)
        label = candidate->text() == QString::number(count) ? candidate : label;
    QVERIFY(label);
    // inkContrast measures inside the label's rectangle on a grab of the shown pop-up, so the
    // colours that the style sheet actually applied are what is measured.
    const double contrast = inkContrast(popup.grab().toImage(), label->geometry());
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(contrast)));
}

QTEST_MAIN(TestSplitScreenWt)
#include "tst_splitscreenwt.moc"
