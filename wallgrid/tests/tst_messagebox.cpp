/*
 * Checks the MessageBox static prompts, which block in a modal loop until the box is closed.
 * Before each call, whenBoxIsOpen queues a zero-delay timer, so the operation runs inside that
 * loop. It reads the box through its child widgets and closes it with a click or Escape, and the
 * value returned is checked once the call comes back. Buttons are found by the object names of
 * their three fixed places, left to right.
 */
#include "widgets/messagebox.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace WALLGRID;

namespace {

const char* const placeNames[] = { "firstbutton", "secondbutton", "thirdbutton" };

// index must be 0, 1 or 2, the places listed in placeNames; findChild gives null for a name the
// box lacks.
QPushButton* place(QWidget* box, int index)
{
    return box->findChild<QPushButton*>(QLatin1String(placeNames[index]));
}

// Texts of the shown buttons, left to right.
QStringList shownButtons(QWidget* box)
{
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        // A place counts as shown unless it was hidden explicitly, so the list follows the box's
        // own choice of buttons.
        if (!place(box, i)->isHidden())
            texts << place(box, i)->text();
    }
    return texts;
}

// Runs `operate` on the modal box once its event loop runs.
void whenBoxIsOpen(const std::function<void(MessageBox*)>& operate)
{
    // The zero-delay timer fires only once an event loop runs, which is the modal loop of the call
    // made right after this is queued.
    QTimer::singleShot(0, [operate] {
        // The active modal widget is the box opened by that blocking call; a failing QVERIFY here
        // only leaves the lambda, and the failure is still recorded.
        auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        operate(box);
    });
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void buttonOrderAndResult_data();
    void buttonOrderAndResult();
    void escapeReturnsZero();
    void iconAndTexts();
    void unknownIconKeepsIcon();
};

void TestMessageBox::buttonOrderAndResult_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("clickPlace");
    QTest::addColumn<int>("result");

    // Each row gives the flags passed in, the texts expected left to right, the place clicked and
    // the value returned. Save|Cancel puts Cancel first, and with all eight flags only three
    // places exist, so just Ok, Open and Yes show.
    QTest::newRow("Ok|Cancel, Ok") << 0x03 << QStringList{ "Ok", "Cancel" } << 0 << 0x01;
    QTest::newRow("Ok|Cancel, Cancel") << 0x03 << QStringList{ "Ok", "Cancel" } << 1 << 0x02;
    QTest::newRow("Yes|No, No") << 0xC0 << QStringList{ "Yes", "No" } << 1 << 0x40;
    QTest::newRow("Save|Cancel, Save") << 0x0A << QStringList{ "Cancel", "Save" } << 1 << 0x08;
    QTest::newRow("Ok|Cancel|Save|Close, third") << 0x2B << QStringList{ "Ok", "Cancel", "Save" } << 2 << 0x08;
    QTest::newRow("all eight, first") << 0xFF << QStringList{ "Ok", "Open", "Yes" } << 0 << 0x01;
    QTest::newRow("Help, Help") << 0x10 << QStringList{ "Help" } << 0 << 0x10;
}

void TestMessageBox::buttonOrderAndResult()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, shown);
    QFETCH(int, clickPlace);
    QFETCH(int, result);

    QStringList seen;
    whenBoxIsOpen([&](MessageBox* box) {
        seen = shownButtons(box);
        QTest::mouseClick(place(box, clickPlace), Qt::LeftButton);
    });
    const int returned = MessageBox::warning(nullptr, QStringLiteral("Prompt"), QStringLiteral("Sure?"), buttons);
    QCOMPARE(seen, shown);
    QCOMPARE(returned, result);
}

void TestMessageBox::escapeReturnsZero()
{
    // With 0x00 no button is shown at all, yet Escape still closes the box and returns 0, as it
    // does with Ok|Cancel.
    for (int buttons : { 0x00, 0x03 }) {
        QStringList seen{ "not run" };
        whenBoxIsOpen([&](MessageBox* box) {
            seen = shownButtons(box);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(MessageBox::information(nullptr, QStringLiteral("Prompt"), QStringLiteral("Note"), buttons), 0);
        // The lambda must have run in both cases, since "not run" is never empty; an empty list is
        // expected only for 0x00.
        QCOMPARE(seen.isEmpty(), buttons == 0);
    }
}

void TestMessageBox::iconAndTexts()
{
    const QImage errorIcon(QStringLiteral(":/messageBox/images/messagebox_error.png"));
    QVERIFY(!errorIcon.isNull());
    QString title;
    QString text;
    QImage icon;
    bool modal = false;
    whenBoxIsOpen([&](MessageBox* box) {
        title = box->findChild<QLabel*>(QStringLiteral("title"))->text();
        text = box->findChild<QLabel*>(QStringLiteral("text"))->text();
        icon = box->findChild<QLabel*>(QStringLiteral("iconlabel"))->pixmap(Qt::ReturnByValue).toImage();
        modal = box->windowModality() == Qt::ApplicationModal;
        QTest::mouseClick(place(box, 0), Qt::LeftButton);
    });
    QCOMPARE(MessageBox::error(nullptr, QStringLiteral("Prompt"), QStringLiteral("Connection failed"), 0x01), 0x01);
    QCOMPARE(title, QStringLiteral("Prompt"));
    QCOMPARE(text, QStringLiteral("Connection failed"));
    // The shown pixmap may hold another pixel format than the resource image, so the reference is
    // converted first and only pixels are compared.
    QCOMPARE(icon, errorIcon.convertToFormat(icon.format()));
    QVERIFY(modal);
}

void TestMessageBox::unknownIconKeepsIcon()
{
    MessageBox box;
    box.setContent(QStringLiteral("a"), QStringLiteral("b"), MessageBox::Information);
    const QImage before = box.findChild<QLabel*>(QStringLiteral("iconlabel"))->pixmap(Qt::ReturnByValue).toImage();
    // 7 is passed as an icon value outside the named ones: the icon stays as it was, while the
    // title still takes the new text.
    box.setContent(QStringLiteral("c"), QStringLiteral("d"), 7);
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("iconlabel"))->pixmap(Qt::ReturnByValue).toImage(), before);
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("c"));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
