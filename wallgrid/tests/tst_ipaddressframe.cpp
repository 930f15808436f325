/*
 * Tests the four-field IP address editor and the port validator it uses. init builds a fresh frame
 * before each test, shows and activates it, and puts the focus in the first field. cleanup deletes
 * the frame, so no text, focus or signal spies carry over between rows. Key clicks go to whichever
 * field holds the focus at the time, so the frame's own focus moves decide where each typed
 * character lands. The last test checks IntValidator on its own, without the frame.
 */
#include "widgets/intvalidator.h"
#include "servers/ipaddressframe.h"
#include "servers/iplineedit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using namespace WALLGRID;

// Each slot reads the frame's assembled address or single fields, and compares them with what
// typing, pasting or setText should have produced.
class TestIpAddressFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void autoAdvance_data();
    void autoAdvance();
    void backspaceInEmptyFieldGoesBack();
    void periodJumpsOnlyFromFilledField();
    void textOfFields_data();
    void textOfFields();
    void setText_data();
    void setText();
    void trailingCommaOrPlusIsDropped();
    void editSignalsCarryRawText();
    void pasting_data();
    void pasting();

    void portValidator_data();
    void portValidator();

private:
    // Forwards to the frame; the tests only use indexes 0 to 3.
    IpLineEdit* field(int i) const { return m_frame->field(i); }
    // Uses the application's focus widget rather than a fixed field, so tests can follow the frame
    // moving the focus after a digit, period or backspace.
    QWidget* focused() const { return QApplication::focusWidget(); }

    // Created in init and deleted in cleanup, so it is null between tests.
    IpAddressFrame* m_frame = nullptr;
};

void TestIpAddressFrame::init()
{
    m_frame = new IpAddressFrame;
    m_frame->resize(225, 26);
    m_frame->show();
    // Focus only reaches a widget in an active window, so the window is activated and awaited
    // first. QTRY_COMPARE then polls until the focus has actually arrived in field 0.
    QApplication::setActiveWindow(m_frame);
    QVERIFY(QTest::qWaitForWindowActive(m_frame));
    field(0)->setFocus();
    QTRY_COMPARE(focused(), field(0));
}

void TestIpAddressFrame::cleanup()
{
    delete m_frame;
    m_frame = nullptr;
}

void TestIpAddressFrame::autoAdvance_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("focusedField");
    QTest::addColumn<QString>("address");

    // "25" stays because a third digit could still give 250 to 255. "26" advances because any
    // third digit would pass 255. "256" has its 6 refused, so the field keeps "25" and the focus.
    // "192168101" fills three full fields and lands in the fourth, which is empty and reads as 0.
    QTest::newRow("25 stays") << "25" << 0 << "25.0.0.0";
    QTest::newRow("26 advances") << "26" << 1 << "26.0.0.0";
    QTest::newRow("255 advances") << "255" << 1 << "255.0.0.0";
    QTest::newRow("256 is refused at the third digit") << "256" << 0 << "25.0.0.0";
    QTest::newRow("3 stays") << "3" << 0 << "3.0.0.0";
    QTest::newRow("a whole address") << "192168101" << 3 << "192.168.101.0";
    QTest::newRow("last field does not wrap") << "10.20.30.255" << 3 << "10.20.30.255";
}

void TestIpAddressFrame::autoAdvance()
{
    QFETCH(QString, typed);
    QFETCH(int, focusedField);
    QFETCH(QString, address);

    // Each character goes to the currently focused field, so the auto-advance decides where the
    // next digit lands.
    for (const QChar c : typed)
        QTest::keyClick(focused(), c.toLatin1());
    QCOMPARE(focused(), field(focusedField));
    // text() reads an empty field as 0, which is why untouched fields show as ".0".
    QCOMPARE(m_frame->text(), address);
}

void TestIpAddressFrame::backspaceInEmptyFieldGoesBack()
{
    // Three digits complete the field, so the focus has already moved on to field 1.
    QTest::keyClicks(field(0), QStringLiteral("192"));
    QCOMPARE(focused(), field(1));
    // Field 1 is empty here, so backspace only moves the focus back and deletes nothing.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QCOMPARE(focused(), field(0));
    QCOMPARE(field(0)->text(), QStringLiteral("192")); // nothing deleted there

    // A field with text deletes a digit and keeps the focus.
    field(1)->setFocus();
    QTest::keyClicks(focused(), QStringLiteral("1"));
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QCOMPARE(focused(), field(1));
    QCOMPARE(field(1)->text(), QString());

    // The first field has nowhere to go back to.
    field(0)->clear();
    field(0)->setFocus();
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QCOMPARE(focused(), field(0));
}

void TestIpAddressFrame::periodJumpsOnlyFromFilledField()
{
    // Sent before any digit is typed: a period in an empty field neither moves the focus nor
    // enters text.
    QTest::keyClick(focused(), Qt::Key_Period);
    QCOMPARE(focused(), field(0)); // empty: stays
    QTest::keyClicks(focused(), QStringLiteral("10"));
    QTest::keyClick(focused(), Qt::Key_Period);
    QCOMPARE(focused(), field(1));
    QCOMPARE(field(0)->text(), QStringLiteral("10")); // the "." itself is not entered

    // Jumping into a filled field selects it, so typing replaces it.
    field(2)->setText(QStringLiteral("99"));
    // The focus is still in field 1 after the first jump, so "7" goes there.
    QTest::keyClicks(focused(), QStringLiteral("7"));
    QTest::keyClick(focused(), Qt::Key_Period);
    QCOMPARE(focused(), field(2));
    // Field 2 was selected when the focus jumped into it, so "5" replaces "99" and the address
    // reads 10.7.5.0.
    QTest::keyClicks(focused(), QStringLiteral("5"));
    QCOMPARE(m_frame->text(), QStringLiteral("10.7.5.0"));
}

void TestIpAddressFrame::textOfFields_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("address");

    // Empty fields become 0 and leading zeros are dropped, e.g. "007" gives 7 and "01" gives 1.
    QTest::newRow("one empty field") << QStringList{ "192", "168", "", "1" } << "192.168.0.1";
    QTest::newRow("all empty") << QStringList{ "", "", "", "" } << "0.0.0.0";
    QTest::newRow("leading zeros") << QStringList{ "007", "01", "0", "10" } << "7.1.0.10";
}

void TestIpAddressFrame::textOfFields()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, address);
    for (int i = 0; i < 4; ++i)
        field(i)->setText(fields.at(i));
    QCOMPARE(m_frame->text(), address);
}

void TestIpAddressFrame::setText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("fields");

    const QStringList empty{ "", "", "", "" };
    QTest::newRow("valid") << "10.0.200.255" << QStringList{ "10", "0", "200", "255" };
    QTest::newRow("256 in first") << "256.1.1.1" << empty;
    QTest::newRow("three parts") << "1.2.3" << empty;
    QTest::newRow("five parts") << "1.2.3.4.5" << empty;
    QTest::newRow("trailing text") << "1.2.3.4x" << empty;
    QTest::newRow("empty") << "" << empty;
}

void TestIpAddressFrame::setText()
{
    QFETCH(QString, input);
    QFETCH(QStringList, fields);
    // Filling the fields first makes a refused input show up: every refused row expects all four
    // fields empty, not the old 9s or a partial fill.
    m_frame->setText(QStringLiteral("9.9.9.9"));
    m_frame->setText(input);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(field(i)->text(), fields.at(i));
}

void TestIpAddressFrame::trailingCommaOrPlusIsDropped()
{
    QSignalSpy changed(m_frame, &IpAddressFrame::signalTextchanged);
    field(1)->setText(QStringLiteral("12,"));
    QCOMPARE(field(1)->text(), QStringLiteral("12"));
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral(".12.."));
    field(2)->setText(QStringLiteral("3+"));
    QCOMPARE(field(2)->text(), QStringLiteral("3"));
}

void TestIpAddressFrame::editSignalsCarryRawText()
{
    QSignalSpy edited(m_frame, &IpAddressFrame::signalTextEdit);
    QSignalSpy changed(m_frame, &IpAddressFrame::signalIpChanged);
    QTest::keyClicks(focused(), QStringLiteral("1"));
    QCOMPARE(edited.count(), 1);
    // A user edit reports the raw text "1...", with no zeros filled in.
    QCOMPARE(edited.last().at(0).toString(), QStringLiteral("1..."));
    QCOMPARE(changed.count(), 1);
    m_frame->setText(QStringLiteral("1.2.3.4")); // programmatic: changed, not edited
    QCOMPARE(edited.count(), 1);
    // setText changes the address without counting as an edit; the test only requires at least one
    // more change signal.
    QVERIFY(changed.count() > 1);
}

void TestIpAddressFrame::pasting_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("byMenu"); // the field's context menu, else Ctrl+V
    QTest::addColumn<QString>("address");
    // The second field holds "7" before the paste.
    QTest::newRow("an address spreads") << "192.168.1.10" << false << "192.168.1.10";
    QTest::newRow("with blanks and a line end") << " 10.0.0.254\n" << false << "10.0.0.254";
    QTest::newRow("through the menu") << "172.16.5.1" << true << "172.16.5.1";
    // A refused paste leaves the second field at its earlier "7", so the address reads 0.7.0.0.
    QTest::newRow("out of range: refused whole") << "256.1.1.1" << false << "0.7.0.0";
    QTest::newRow("three parts: refused whole") << "1.2.3" << true << "0.7.0.0";
    // A plain number replaces the selected "7" in that one field only.
    QTest::newRow("a number goes into the field") << "45" << false << "0.45.0.0";
}

void TestIpAddressFrame::pasting()
{
    QFETCH(QString, clipboard);
    QFETCH(bool, byMenu);
    QFETCH(QString, address);
    field(1)->setFocus();
    QTest::keyClick(field(1), Qt::Key_7);
    // Selecting the "7" makes a number paste replace it instead of being added to it.
    field(1)->selectAll();
    QGuiApplication::clipboard()->setText(clipboard);

    if (byMenu) {
        // The context menu runs its own event loop inside sendEvent. This zero timer fires inside
        // that loop, triggers the paste entry, and closes the menu so that sendEvent can return.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            const QString paste = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            for (QAction* action : menu->actions()) {
                // Picks the entry whose text ends in a tab followed by the platform's paste
                // shortcut, as the standard line edit menu writes it.
                if (action->text().endsWith(QLatin1Char('\t') + paste))
                    action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field(1)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field(1), &event);
    } else {
        QTest::keyClick(field(1), Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(m_frame->text(), address);
}

void TestIpAddressFrame::portValidator_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");

    // Even though 0 is the validator's bottom, these rows expect "0" and any leading zero, sign or
    // group separator to be refused. 65536 and above is refused, and empty input is Intermediate.
    QTest::newRow("0") << "0" << int(QValidator::Invalid);
    QTest::newRow("080") << "080" << int(QValidator::Invalid);
    QTest::newRow("+80") << "+80" << int(QValidator::Invalid);
    QTest::newRow("8,080") << "8,080" << int(QValidator::Invalid);
    QTest::newRow("-1") << "-1" << int(QValidator::Invalid);
    QTest::newRow("80a") << "80a" << int(QValidator::Invalid);
    QTest::newRow("65535") << "65535" << int(QValidator::Acceptable);
    QTest::newRow("1") << "1" << int(QValidator::Acceptable);
    QTest::newRow("9010") << "9010" << int(QValidator::Acceptable);
    QTest::newRow("65536") << "65536" << int(QValidator::Invalid);
    QTest::newRow("99999") << "99999" << int(QValidator::Invalid);
    QTest::newRow("empty") << "" << int(QValidator::Intermediate);
}

void TestIpAddressFrame::portValidator()
{
    QFETCH(QString, input);
    QFETCH(int, state);
    IntValidator validator(0, 65535);
    // Puts the cursor at the end, as if the text had just been typed.
    int pos = input.size();
    QCOMPARE(int(validator.validate(input, pos)), state);
}

QTEST_MAIN(TestIpAddressFrame)
#include "tst_ipaddressframe.moc"
