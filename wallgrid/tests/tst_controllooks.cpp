// Controls show their state: one that cannot be used looks so (each below is disabled by the
// program in the situation named, and must differ visibly from the same control enabled),
// and the button with the keyboard focus stands out from the same button without it.
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"
#include "invokedtest.h"
#include "looks.h"
#include "servers/modifymatrixserverdlg.h"
#include "servertestdata.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/wallgridwt.h"
#include "widgets/messagebox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WALLGRID;

// Each data row names a window and a control by object name; the test builds that window and
// compares pixel captures of the control in two states.
class TestControlLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();
    void focusIsVisible_data();
    void focusIsVisible();

private:
    // A new empty directory made the working directory for the whole run and removed again when
    // the test object is destroyed.
    QTemporaryDir m_programDir;
};

void TestControlLooks::initTestCase()
{
    // This must happen before the business singleton is created, so that it starts in the empty
    // directory.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the style sheet
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance(); // no server stored
}

void TestControlLooks::disabledLooksDisabled_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::newRow("select server, none stored") << "workspace" << "serverSelBt";
    QTest::newRow("connect, no server") << "workspace" << "serverConnectBt";
    QTest::newRow("edit, no server") << "workspace" << "serverEditBt";
    QTest::newRow("delete, no server") << "workspace" << "serverDeleteBt";
    QTest::newRow("split, no slide show") << "set channels" << "splitScreen";
    QTest::newRow("interval, no slide show") << "set channels" << "intervalTime";
    QTest::newRow("address, editing a server") << "edit server" << "ipFrame";
}

void TestControlLooks::disabledLooksDisabled()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    // Owns whichever of the three windows the row asks for.
    std::unique_ptr<QWidget> window;
    if (form == QLatin1String("workspace")) {
        window = std::make_unique<WallgridWt>();
    } else if (form == QLatin1String("set channels")) {
        auto dialog = std::make_unique<SetCellChannelsDlg>();
        // With the slide show unchecked, the split and interval controls are expected to be
        // disabled.
        dialog->findChild<QCheckBox*>(QStringLiteral("slideShow"))->setChecked(false);
        window = std::move(dialog);
    } else {
        const MatrixServerInfo server = makeServer("Lobby", "10.0.0.1");
        // Passing an existing server opens the dialog for editing, in which the address frame is
        // expected to be disabled.
        window = std::make_unique<ModifyMatrixServerDlg>(nullptr, &server);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    // The program, not the test, must have disabled the control; the test then enables it only to
    // capture the contrast.
    QVERIFY(!widget->isEnabled());

    const QImage disabled = shownPixels(widget);
    widget->setEnabled(true);
    const QImage enabled = shownPixels(widget);
    const double difference = meanColourDifference(disabled, enabled);
    // The captures must differ by at least 8 colour levels on average, or the disabled state does
    // not show.
    QVERIFY2(difference >= 8, qPrintable(QStringLiteral("differs by %1 colour levels on average").arg(difference)));
}

void TestControlLooks::focusIsVisible_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control");
    QTest::newRow("add server: OK") << "add server" << "saveBt";
    QTest::newRow("add server: Cancel") << "add server" << "cancelBt";
    QTest::newRow("message box: first button") << "message box" << "firstbutton";
    QTest::newRow("set channels: Set") << "set channels" << "setBt";
}

void TestControlLooks::focusIsVisible()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    std::unique_ptr<QWidget> window;
    if (form == QLatin1String("add server")) {
        window = std::make_unique<ModifyMatrixServerDlg>();
    } else if (form == QLatin1String("set channels")) {
        window = std::make_unique<SetCellChannelsDlg>();
    } else {
        // Standard buttons are set so the box has buttons to take the focus.
        auto box = std::make_unique<MessageBox>();
        box->setStandardButtons(MessageBox::Ok | MessageBox::Cancel);
        window = std::move(box);
    }
    window->show();
    // Focus only counts in the active window, so the window is activated and the test waits for
    // it.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* button = window->findChild<QPushButton*>(control);
    QVERIFY(button);

    // The tab reason matches keyboard navigation, the case in which focus has to be seen.
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    const QImage focused = shownPixels(button);
    button->clearFocus();
    // The test waits until the focus change has taken effect before capturing.
    QTRY_VERIFY(!button->hasFocus());
    const QImage unfocused = shownPixels(button);
    const double difference = meanColourDifference(focused, unfocused);
    QVERIFY2(difference >= 8, qPrintable(QStringLiteral("differs by %1 colour levels on average").arg(difference)));
}

int main(int argc, char* argv[])
{
    // Runs TestControlLooks with the command-line arguments.
    return runInvokedTest<TestControlLooks>(argc, argv);
}
#include "tst_controllooks.moc"
