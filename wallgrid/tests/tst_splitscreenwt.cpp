// The split pop-up and the operation buttons box on their own.
#include "stage/matrixoperbuttonsbox.h"
#include "stage/splitscreenwt.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace WALLGRID;

class TestSplitScreenWt : public QObject
{
    Q_OBJECT

private slots:
    void choiceIsAnnouncedAndHides_data();
    void choiceIsAnnouncedAndHides();
    void losingTheFocusHides();
    void buttonRows_data();
    void buttonRows();
};

void TestSplitScreenWt::choiceIsAnnouncedAndHides_data()
{
    QTest::addColumn<int>("count");
    for (int count : {1, 4, 9, 16, 25, 36})
        QTest::addRow("%d", count) << count;
}

void TestSplitScreenWt::choiceIsAnnouncedAndHides()
{
    QFETCH(int, count);
    SplitScreenWt popup;
    popup.show();
    QSignalSpy chosen(&popup, &SplitScreenWt::sigSpliteButtonClicked);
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
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&popup, &focusOut);
    QVERIFY(!popup.isVisible());
}

void TestSplitScreenWt::buttonRows_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("normalShown");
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
    box.setButtonsState(2);
    box.setButtonsState(state);
    QCOMPARE(box.findChild<QWidget*>("normalStateWt")->isVisible(), normalShown);
    QCOMPARE(box.findChild<QWidget*>("arrangeStateWt")->isVisible(), !normalShown);
    QCOMPARE(box.findChildren<QPushButton*>().size(), 9);
    QCOMPARE(box.arrangeScreenBt()->size(), QSize(73, 39));
}

QTEST_MAIN(TestSplitScreenWt)
#include "tst_splitscreenwt.moc"
