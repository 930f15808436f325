// The arrangement dialog driven through the keyboard: rows x columns always equals the
// screen count, and "Next" closes it only with both counts entered.
#include "stage/arrangescreendlg.h"
#include "core/wallgridinit.h"
#include "core/wallgridsignals.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace WALLGRID;

namespace {

QString translated(const char* text)
{
    // Qt returns the text unchanged when no translation is loaded for this context, so the tests
    // compare against whatever the loaded translation holds for the same source text the dialog
    // uses.
    return QCoreApplication::translate("WALLGRID::ArrangeScreenDlg", text);
}

// Owns one shown arrangement dialog together with a spy on its finished signal, so a test can type
// into the two edits, press buttons and then read what the dialog ended with.
class DialogDriver
{
public:
    // The arguments go to the dialog in the same order: the row count it opens with, then the
    // screen count, so DialogDriver(0, 12) is 12 screens with no rows given.
    DialogDriver(int rowCount, int screenCount)
        : dialog(nullptr, rowCount, screenCount)
        , finished(&dialog, &QDialog::finished)
    {
        // The dialog must be on screen for the simulated clicks and keys to reach its edits; the
        // tests then wait for it to be exposed.
        dialog.show();
    }

    QLineEdit* rows() const { return dialog.findChild<QLineEdit*>(QStringLiteral("rowEdt")); }
    QLineEdit* columns() const { return dialog.findChild<QLineEdit*>(QStringLiteral("columnEdt")); }
    void click(const char* button)
    {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

    // "r3" types 3 into the row edit, "c" clears the column edit, ...
    void step(const QString& step)
    {
        // Any step not starting with 'r' goes to the column edit, so "c6" and "c" both target
        // columns.
        QLineEdit* edit = step.startsWith(QLatin1Char('r')) ? rows() : columns();
        QTest::mouseClick(edit, Qt::LeftButton);
        // Selecting everything before Backspace empties the edit, so the digits that follow
        // replace its text instead of appending to it; a step of just "r" or "c" ends with the
        // edit empty.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, step.mid(1));
    }

    // The tool tip shown at the top-left corner of the edit, if any.
    QString tipAt(const QWidget* edit) const
    {
        // Without this check a tip label still lying around hidden would be ignored anyway, but
        // this also makes a closed tip report an empty string at once.
        if (!QToolTip::isVisible())
            return QString();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const QPoint corner = edit->mapToGlobal(QPoint(0, 0));
            // Only a visible tool-tip window whose top-left falls within 30 by 30 pixels of the
            // edit's top-left corner counts, so a tip shown beside the other edit is not taken for
            // this one.
            if (widget->inherits("QTipLabel") && widget->isVisible()
                && QRect(corner, QSize(30, 30)).contains(widget->pos()))
                return QToolTip::text();
        }
        return QString();
    }

    // Declared before the spy so it is built first; the spy's constructor needs the dialog to
    // connect to.
    ArrangeScreenDlg dialog;
    // Counts finished emissions; one means the dialog closed, zero means it stayed open.
    QSignalSpy finished;
};

} // namespace

class TestArrangeScreenDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void countsKeepProduct_data();
    void countsKeepProduct();
    void returnMeansNext_data();
    void returnMeansNext();
    void formShowsCountAndTranslatedTexts();
    void cancelAndResetClose_data();
    void cancelAndResetClose();
};

void TestArrangeScreenDlg::initTestCase()
{
    // initTestCase runs once before the first test, so every dialog built below already has these
    // in place.
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the Chinese translation and the style sheet
}

void TestArrangeScreenDlg::cleanup()
{
    // Runs after every data row, so a tip left over from one row cannot be found by tipAt in the
    // next.
    QToolTip::hideText();
}

void TestArrangeScreenDlg::countsKeepProduct_data()
{
    QTest::addColumn<int>("screenCount");
    QTest::addColumn<int>("rowCount"); // given at construction
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("nextTip"); // what "Next" says; empty when it accepts

    // Untranslated source texts; they pass through translated() before being compared with the
    // shown tip.
    const QString rowTip = QStringLiteral("Please input row count!");
    const QString columnTip = QStringLiteral("Please input column count!");
    // Digits that would not divide the screen count are not accepted: with 12 screens, 5 leaves
    // both edits empty, while 3 fills the columns with 12 / 3 = 4.
    QTest::newRow("12: 5 rows do not divide") << 12 << 0 << QStringList{"r5"} << "" << "" << rowTip;
    QTest::newRow("12: 3 rows give 4 columns") << 12 << 0 << QStringList{"r3"} << "3" << "4" << "";
    QTest::newRow("12: then 6 columns give 2 rows") << 12 << 0 << QStringList{"r3", "c6"} << "2" << "6" << "";
    // With 12 screens, typing "1" gives 1 x 12; the following "3" would make 13 rows, so it is
    // refused and the counts stay 1 and 12.
    QTest::newRow("12: 13 cannot be typed") << 12 << 0 << QStringList{"r13"} << "1" << "12" << "";
    // "r03" drops the 0 and keeps 3, giving 3 x 4; "c+2" then drops the + and keeps 2, so the rows
    // become 12 / 2 = 6.
    QTest::newRow("12: no leading 0 or +") << 12 << 0 << QStringList{"r03", "c+2"} << "6" << "2" << "";
    QTest::newRow("12: no separators") << 12 << 0 << QStringList{"c1,2"} << "1" << "12" << "";
    // When a row count is missing, Next asks for the rows first, even where the columns are also
    // empty.
    QTest::newRow("12: deleted rows leave the columns") << 12 << 0 << QStringList{"r3", "r"} << "" << "4" << rowTip;
    QTest::newRow("12: deleted columns leave the rows") << 12 << 0 << QStringList{"c6", "c"} << "2" << "" << columnTip;
    QTest::newRow("7: 1 x 7") << 7 << 0 << QStringList{"r1"} << "1" << "7" << "";
    QTest::newRow("7: 7 x 1") << 7 << 0 << QStringList{"c1"} << "7" << "1" << "";
    QTest::newRow("7: 2 rows do not divide") << 7 << 0 << QStringList{"r2"} << "" << "" << rowTip;
    QTest::newRow("7: 3 columns do not divide") << 7 << 0 << QStringList{"c3"} << "" << "" << rowTip;
    QTest::newRow("7: 8 cannot be typed") << 7 << 0 << QStringList{"r8"} << "" << "" << rowTip;
    QTest::newRow("0: nothing can be typed") << 0 << 0 << QStringList{"r1", "c1", "r5"} << "" << "" << rowTip;
    // A row count given at construction fills both edits only when it divides the screen count: 8
    // / 2 = 4, whereas 3 leaves both empty.
    QTest::newRow("8 opened with 2 rows") << 8 << 2 << QStringList() << "2" << "4" << "";
    QTest::newRow("8 opened with 3 rows") << 8 << 3 << QStringList() << "" << "" << rowTip;
    QTest::newRow("8 opened with 0 rows") << 8 << 0 << QStringList() << "" << "" << rowTip;
}

void TestArrangeScreenDlg::countsKeepProduct()
{
    QFETCH(int, screenCount);
    QFETCH(int, rowCount);
    QFETCH(QStringList, steps);
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(QString, nextTip);

    DialogDriver driver(rowCount, screenCount);
    QVERIFY(QTest::qWaitForWindowExposed(&driver.dialog));
    for (const QString& step : steps)
        driver.step(step);
    QCOMPARE(driver.rows()->text(), rows);
    QCOMPARE(driver.columns()->text(), columns);

    driver.click("nextBt");
    if (nextTip.isEmpty()) {
        QCOMPARE(driver.finished.size(), 1);
        QCOMPARE(driver.dialog.result(), int(QDialog::Accepted));
        // Besides matching the edits, the counts read back must multiply to the screen count.
        QCOMPARE(driver.dialog.inputRowCount() * driver.dialog.inputColumnCount(), screenCount);
        QCOMPARE(driver.dialog.inputRowCount(), rows.toInt());
        QCOMPARE(driver.dialog.inputColumnCount(), columns.toInt());
        return;
    }
    QCOMPARE(driver.finished.size(), 0);
    QVERIFY(driver.dialog.isVisible());
    // Only the row tip's source text contains "row", so this picks the edit the tip should sit
    // beside.
    QLineEdit* missing = nextTip.contains(QLatin1String("row")) ? driver.rows() : driver.columns();
    // The text is converted back to a char pointer because translate() takes its source text in
    // that form.
    QCOMPARE(driver.tipAt(missing), translated(nextTip.toLatin1().constData()));
}

void TestArrangeScreenDlg::returnMeansNext_data()
{
    QTest::addColumn<QString>("step"); // typed last; Return goes to that edit
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("3 rows, Return") << "r3" << int(Qt::Key_Return) << true;
    QTest::newRow("6 columns, Enter") << "c6" << int(Qt::Key_Enter) << true;
    QTest::newRow("5 rows do not divide, Return") << "r5" << int(Qt::Key_Return) << false;
}

void TestArrangeScreenDlg::returnMeansNext()
{
    QFETCH(QString, step);
    QFETCH(int, key);
    QFETCH(bool, accepted);
    DialogDriver driver(0, 12);
    QVERIFY(QTest::qWaitForWindowExposed(&driver.dialog));
    driver.step(step);
    // Qt::Key_Return is the main keyboard key and Qt::Key_Enter the keypad one; both are expected
    // to act like Next.
    QTest::keyClick(step.startsWith('r') ? driver.rows() : driver.columns(), Qt::Key(key));
    if (accepted) {
        QCOMPARE(driver.finished.size(), 1);
        QCOMPARE(driver.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(driver.dialog.inputRowCount() * driver.dialog.inputColumnCount(), 12);
        return;
    }
    // What "Next" does: it asks for the missing count and stays open.
    QCOMPARE(driver.finished.size(), 0);
    QVERIFY(driver.dialog.isVisible());
    // After "r5" the rows are empty, so the row tip is the one that must appear.
    QCOMPARE(driver.tipAt(driver.rows()), translated("Please input row count!"));
}

void TestArrangeScreenDlg::formShowsCountAndTranslatedTexts()
{
    // The dialog is built but never shown here; only its texts, size, flags and properties are
    // read.
    DialogDriver driver(0, 12);
    const auto label = [&](const char* name) {
        return driver.dialog.findChild<QLabel*>(QLatin1String(name))->text();
    };
    QCOMPARE(driver.dialog.objectName(), QStringLiteral("WALLGRID__ArrangeScreenDlg"));
    QCOMPARE(label("numberLabel"), QStringLiteral("12"));
    QCOMPARE(label("titleLabel"), QStringLiteral("排列屏幕"));
    QCOMPARE(label("label"), QStringLiteral("屏幕数量："));
    QCOMPARE(label("label_2"), QStringLiteral("行数："));
    QCOMPARE(label("label_3"), QStringLiteral("列数："));
    QCOMPARE(driver.dialog.findChild<QPushButton*>(QStringLiteral("nextBt"))->text(), QStringLiteral("下一步"));
    QCOMPARE(driver.dialog.findChild<QPushButton*>(QStringLiteral("cancelBt"))->text(), QStringLiteral("取消"));
    QCOMPARE(translated("Please input row count!"), QStringLiteral("请输入行数！"));
    QCOMPARE(translated("Please input column count!"), QStringLiteral("请输入列数！"));
    // A size equal to the maximum size keeps the dialog from being enlarged beyond 350 by 220.
    QCOMPARE(driver.dialog.size(), QSize(350, 220));
    QCOMPARE(driver.dialog.maximumSize(), QSize(350, 220));
    QVERIFY(driver.dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(driver.dialog.testAttribute(Qt::WA_TranslucentBackground));
    // The same dynamic property is the one TestDialogBase sets to get a white body from the style
    // sheet.
    QVERIFY(driver.dialog.property("whiteBodyWidget").toBool());
}

void TestArrangeScreenDlg::cancelAndResetClose_data()
{
    QTest::addColumn<bool>("byReset");
    QTest::newRow("cancel button") << false;
    QTest::newRow("workspace reset") << true;
}

void TestArrangeScreenDlg::cancelAndResetClose()
{
    QFETCH(bool, byReset);
    DialogDriver driver(0, 12);
    // Typing a row count first means the dialog closes with input already entered.
    driver.step(QStringLiteral("r3"));
    // The reset comes through the application-wide signals singleton, not through the dialog
    // itself.
    if (byReset)
        emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalRecoverToInitial();
    else
        driver.click("cancelBt");
    QCOMPARE(driver.finished.size(), 1);
    // Both ways of closing end the dialog rejected.
    QCOMPARE(driver.dialog.result(), int(QDialog::Rejected));
    QVERIFY(!driver.dialog.isVisible());
}

QTEST_MAIN(TestArrangeScreenDlg)
#include "tst_arrangescreendlg.moc"
