// Controls that cannot be used must look so: each one below is disabled by the program in
// the situation named, and must differ visibly from the same control enabled.
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"
#include "invokedtest.h"
#include "looks.h"
#include "servers/modifymatrixserverdlg.h"
#include "servertestdata.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/wallgridwt.h"

#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WALLGRID;

// Each data row names a form and one of its controls. The test builds that form, checks that the
// control starts disabled, then compares its pixels before and after enabling it.
class TestDisabledLooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void disabledLooksDisabled_data();
    void disabledLooksDisabled();

private:
    // Made the current directory in initTestCase. Files the singletons use through relative paths
    // then resolve inside this fresh, empty directory.
    QTemporaryDir m_programDir;
};

void TestDisabledLooks::initTestCase()
{
    // Must run before the singletons below are first created, so that they start in the empty
    // directory.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // the style sheet
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance(); // no server stored
}

void TestDisabledLooks::disabledLooksDisabled_data()
{
    // form must be "workspace" or "set channels"; any other value builds the server editing
    // dialog.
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

void TestDisabledLooks::disabledLooksDisabled()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    std::unique_ptr<QWidget> window;
    if (form == QLatin1String("workspace")) {
        window = std::make_unique<WallgridWt>();
    } else if (form == QLatin1String("set channels")) {
        auto dialog = std::make_unique<SetCellChannelsDlg>();
        // Unchecking slideShow sets up the "no slide show" state, in which the rows expect
        // splitScreen and intervalTime to be disabled.
        dialog->findChild<QCheckBox*>(QStringLiteral("slideShow"))->setChecked(false);
        window = std::move(dialog);
    } else {
        // Handing an existing server to the dialog opens it in editing mode, the state in which
        // the row expects ipFrame to be disabled.
        const MatrixServerInfo server = makeServer("Lobby", "10.0.0.1");
        window = std::make_unique<ModifyMatrixServerDlg>(nullptr, &server);
    }
    window->show();
    // Pixels are grabbed only after the window has been exposed, so both images come from a
    // painted window.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    // The program itself must have disabled the control. An enabled control would make the
    // comparison below meaningless.
    QVERIFY(!widget->isEnabled());

    const QImage disabled = shownPixels(widget);
    // The enabled state is the only change between the two grabs, so it accounts for the whole
    // difference.
    widget->setEnabled(true);
    const QImage enabled = shownPixels(widget);
    const double difference = meanColourDifference(disabled, enabled);
    // Needs an average of at least 8 levels per colour. A difference of 5, for instance, fails
    // with the message "differs by 5 colour levels on average".
    QVERIFY2(difference >= 8, qPrintable(QStringLiteral("differs by %1 colour levels on average").arg(difference)));
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestDisabledLooks>(argc, argv);
}
#include "tst_disabledlooks.moc"
