/*
 * Checks the wait dialog singleton. instance() creates it hidden on first use and returns the same
 * object until destroyInstance deletes it, and cleanup destroys it after every test so each test
 * starts with a new dialog. showWait shows a fixed-size, modal, stay-on-top box with a text and an
 * optional timeout; when that timeout runs out, the dialog hides and emits signalWaitTimeout with
 * the wait's id. A second showWait during a pending wait changes only the text, while hideWait or
 * an untimed show stops the timeout. Escape does not close the dialog.
 */
#include "widgets/waitdialog.h"

#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>

using namespace WALLGRID;

class TestWaitDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void singleInstance();
    void formAndLooks();
    void timeoutHidesAndReportsWaitId();
    void secondShowKeepsFirstTimeoutAndId();
    void emptyTextKeepsText();
    void hideBeforeTimeoutEmitsNothing();
    void untimedWaitHasNoTimeout();
    void escapeDoesNotClose();

private:
    // Reads the text the dialog currently shows from its titleLabel child.
    static QString shownText()
    {
        return WaitDialog::instance()->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
    }
};

void TestWaitDialog::cleanup()
{
    WaitDialog::destroyInstance();
}

void TestWaitDialog::singleInstance()
{
    WaitDialog* first = WaitDialog::instance();
    QCOMPARE(WaitDialog::instance(), first);
    QVERIFY(first->isHidden());
    // A QPointer turns null when its object is deleted, so it proves that destroyInstance deleted
    // the dialog.
    QPointer<WaitDialog> guard(first);
    WaitDialog::destroyInstance();
    QVERIFY(guard.isNull());
    WaitDialog::destroyInstance(); // a second time is harmless
    // After a destruction, instance() builds a new dialog.
    QVERIFY(WaitDialog::instance());
}

void TestWaitDialog::formAndLooks()
{
    WaitDialog* dialog = WaitDialog::instance();
    QCOMPARE(dialog->minimumSize(), QSize(280, 190));
    QCOMPARE(dialog->maximumSize(), QSize(280, 190));
    QVERIFY(dialog->property("whiteBodyWidget").toBool());
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* gif = dialog->findChild<QLabel*>(QStringLiteral("gifLabel"));
    QVERIFY(gif->movie());
    QCOMPARE(gif->movie()->state(), QMovie::Running);
    QVERIFY(gif->movie()->frameCount() > 1);
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("titleLabel"))->property("dialogTitle").toBool());
}

void TestWaitDialog::timeoutHidesAndReportsWaitId()
{
    WaitDialog* dialog = WaitDialog::instance();
    QSignalSpy timeout(dialog, &WaitDialog::signalWaitTimeout);
    const QUuid id = QUuid::createUuid();
    // The timeout is 100 ms; the 2000 ms wait only bounds how long the test waits for it.
    dialog->showWait(QStringLiteral("Connecting"), id, 100);
    QVERIFY(dialog->isVisible());
    QCOMPARE(shownText(), QStringLiteral("Connecting"));
    QVERIFY(timeout.wait(2000));
    QVERIFY(dialog->isHidden());
    QCOMPARE(timeout.count(), 1);
    QCOMPARE(timeout.at(0).at(0).value<QUuid>(), id);
}

void TestWaitDialog::secondShowKeepsFirstTimeoutAndId()
{
    WaitDialog* dialog = WaitDialog::instance();
    QSignalSpy timeout(dialog, &WaitDialog::signalWaitTimeout);
    const QUuid firstId = QUuid::createUuid();
    QElapsedTimer clock;
    clock.start();
    dialog->showWait(QStringLiteral("first"), firstId, 300);
    // The second call changes only the text shown.
    dialog->showWait(QStringLiteral("second"), QUuid::createUuid(), 5000);
    QCOMPARE(shownText(), QStringLiteral("second"));
    QVERIFY(timeout.wait(3000));
    QVERIFY(clock.elapsed() < 3000); // the second call's 5000 ms did not replace the first
    QCOMPARE(timeout.at(0).at(0).value<QUuid>(), firstId);
}

void TestWaitDialog::emptyTextKeepsText()
{
    WaitDialog* dialog = WaitDialog::instance();
    dialog->showWait(QStringLiteral("Connecting"), 10000);
    dialog->hideWait();
    // An empty text keeps the previous wait's text, even after a hide in between.
    dialog->showWait(QString(), 10000);
    QCOMPARE(shownText(), QStringLiteral("Connecting"));
    dialog->hideWait();
}

void TestWaitDialog::hideBeforeTimeoutEmitsNothing()
{
    WaitDialog* dialog = WaitDialog::instance();
    QSignalSpy timeout(dialog, &WaitDialog::signalWaitTimeout);
    dialog->hideWait(); // hidden: nothing happens
    QVERIFY(dialog->isHidden());
    dialog->showWait(QStringLiteral("x"), 100);
    dialog->hideWait();
    QVERIFY(dialog->isHidden());
    // Waiting 400 ms, four times the timeout, shows that hideWait stopped the pending timeout.
    QVERIFY(!timeout.wait(400));
}

void TestWaitDialog::untimedWaitHasNoTimeout()
{
    WaitDialog* dialog = WaitDialog::instance();
    QSignalSpy timeout(dialog, &WaitDialog::signalWaitTimeout);
    dialog->showWait(QStringLiteral("timed"), 200);
    dialog->showWait(QStringLiteral("untimed"), false); // stops the running timeout
    QVERIFY(!timeout.wait(600));
    // An untimed wait stays up until hideWait.
    QVERIFY(dialog->isVisible());
    QCOMPARE(shownText(), QStringLiteral("untimed"));
    dialog->hideWait();
}

void TestWaitDialog::escapeDoesNotClose()
{
    WaitDialog* dialog = WaitDialog::instance();
    dialog->showWait(QStringLiteral("busy"), false);
    // The dialog must be exposed before the key press can reach it.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    dialog->hideWait();
    QVERIFY(dialog->isHidden());
}

QTEST_MAIN(TestWaitDialog)
#include "tst_waitdialog.moc"
