/*
 * Drives the add and edit server dialog as an operator would, through DialogDriver's clicks and
 * keystrokes, and checks what the dialog accepts and hands back. initTestCase stores the servers
 * beta and alpha through the business singleton, and the validation rows and edit tests depend on
 * both being present. A refused save leaves the dialog open and shows a tool tip. tipOwner tells
 * which field that tip points at by its position, and cleanup hides it so each test reads its own.
 */
#include "servers/ipaddressframe.h"
#include "servers/iplineedit.h"
#include "servers/modifymatrixserverdlg.h"
#include "servertestdata.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUuid>

using namespace WALLGRID;

namespace {

// Opens the dialog and drives it as the operator does: click into a field, select all, type.
class DialogDriver
{
public:
    // The dialog has no parent; a null server opens it in add mode, a given server opens it in
    // edit mode for that server.
    explicit DialogDriver(const MatrixServerInfo* server = nullptr)
        : dialog(nullptr, server)
    {
    }
    bool open()
    {
        dialog.show();
        // Callers check this before typing, because the clicks and focus changes need the window
        // on screen.
        return QTest::qWaitForWindowExposed(&dialog);
    }

    QLineEdit* name() const { return child<QLineEdit>("serverName"); }
    QLineEdit* port() const { return child<QLineEdit>("serverPort"); }
    IpAddressFrame* ip() const { return child<IpAddressFrame>("ipFrame"); }

    // Ctrl+A then Delete empties the field first, so the typed text replaces whatever it held.
    void type(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar c : text) // also characters that have no key of their own
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Types into the address fields from the first one on, "." moving to the next field.
    void typeIp(const QString& text)
    {
        // All four fields are emptied first, since keys only reach the focused field and later
        // fields would otherwise keep old digits.
        for (int i = 0; i < 4; ++i)
            ip()->field(i)->clear();
        QTest::mouseClick(ip()->field(0), Qt::LeftButton);
        // Keys go to whatever has focus, so the address frame's own handling of "." and of full
        // fields moves input from field to field.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void save() { QTest::mouseClick(child<QPushButton>("saveBt"), Qt::LeftButton); }

    template<typename T>
    T* child(const char* name) const
    {
        return dialog.findChild<T*>(QLatin1String(name));
    }

    ModifyMatrixServerDlg dialog;
};

// The widget whose top-left corner the tool tip stands at; null when none is shown.
QWidget* tipOwner(const QList<QWidget*>& candidates)
{
    // Qt shows a tool tip as a top-level QTipLabel; the last visible one found is taken as the
    // tip.
    const QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    if (!tip)
        return nullptr;
    for (QWidget* candidate : candidates) {
        const QPoint corner = candidate->mapToGlobal(QPoint(0, 0));
        // A tip belongs to a field when its top-left lies within 30 by 30 pixels of that field's
        // top-left corner; candidates are tried in order and the first close enough wins.
        if (QRect(corner, QSize(30, 30)).contains(tip->pos()))
            return candidate;
    }
    return nullptr;
}

} // namespace

class TestModifyMatrixServerDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void addModeForm();
    void validation_data();
    void validation();
    void acceptedServerIsComplete();
    void portFieldRefusesBadInput();
    void portIsReadAsTheFieldTakesIt_data();
    void portIsReadAsTheFieldTakesIt();
    void tabRunsThroughEveryField();
    void editKeepsOwnNameAndAddress();
    void editRejectsOtherServersName();
    void cancelRejects();

private:
    QTemporaryDir m_programDir;
    MatrixServerInfo m_alpha;
    MatrixServerInfo m_beta;
};

void TestModifyMatrixServerDlg::initTestCase()
{
    QVERIFY(m_programDir.isValid());
    // The program directory is made current before the singletons are first created.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // Loads the shipped Chinese translation and the style sheet, as the program does.
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance();
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    m_alpha = makeServer(QStringLiteral("alpha"), QStringLiteral("10.0.0.1"), 9010);
    m_beta = makeServer(QStringLiteral("beta"), QStringLiteral("10.0.0.2"), 9020);
    // beta is added before alpha, so the adding order is the reverse of name order.
    business.addServer(m_beta);
    business.addServer(m_alpha);
    // Exactly 2 is required, so the business object must hold no other servers when the case
    // starts.
    QCOMPARE(business.serverCount(), 2);
}

void TestModifyMatrixServerDlg::cleanup()
{
    QToolTip::hideText();
}

void TestModifyMatrixServerDlg::addModeForm()
{
    DialogDriver ui;
    ModifyMatrixServerDlg& dialog = ui.dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("WALLGRID__ModifyMatrixServerDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("添加矩阵服务器"));
    QCOMPARE(ui.child<QLabel>("title")->text(), QStringLiteral("添加矩阵服务器"));
    QCOMPARE(ui.child<QPushButton>("saveBt")->text(), QStringLiteral("确定"));
    QVERIFY(ui.child<QLabel>("ipLabel")->text().contains(QStringLiteral("IP地址：")));
    QCOMPARE(dialog.size(), QSize(364, 248));
    QVERIFY(dialog.property("whiteBodyWidget").toBool());
    // A new server starts with port 9010 filled in.
    QCOMPARE(ui.port()->text(), QStringLiteral("9010"));
    QCOMPARE(ui.name()->maxLength(), 16);
    QVERIFY(ui.ip()->isEnabled());
    QVERIFY(ui.ip()->property("ipBox").toBool());
    QVERIFY(ui.child<QPushButton>("saveBt")->isDefault());
    QVERIFY(ui.child<QPushButton>("cancelBt")->property("blueButton").toBool());
}

void TestModifyMatrixServerDlg::validation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typedIp");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("at");

    const QString nameMissing = "Please enter matrix server name!";
    const QString ipMissing = "Please enter matrix server ip!";
    QTest::newRow("everything empty") << "" << "" << "" << nameMissing << "serverName";
    QTest::newRow("no name") << "" << "10.0.0.9" << "9010" << nameMissing << "serverName";
    QTest::newRow("blanks for a name") << "   " << "10.0.0.9" << "9010" << nameMissing << "serverName";
    QTest::newRow("no address") << "gamma" << "" << "" << ipMissing << "ipFrame";
    QTest::newRow("all zero address") << "gamma" << "0.0.0.0" << "9010" << ipMissing << "ipFrame";
    QTest::newRow("no port") << "gamma" << "10.0.0.9" << "" << "Please enter matrix server port!" << "serverPort";
    QTest::newRow("name taken") << "alpha" << "10.0.0.9" << "9010" << "The name of server has exsit!" << "serverName";
    QTest::newRow("name taken, with blanks") << " alpha " << "10.0.0.9" << "9010" << "The name of server has exsit!"
                                             << "serverName";
    QTest::newRow("address taken") << "gamma" << "10.0.0.2" << "9010" << "The IP of server has exsit!" << "ipFrame";
    // alpha comes first in name order and matches by address before beta matches by name.
    QTest::newRow("first stored server decides") << "beta" << "10.0.0.1" << "9010"
                                                 << "The IP of server has exsit!" << "ipFrame";
}

void TestModifyMatrixServerDlg::validation()
{
    QFETCH(QString, name);
    QFETCH(QString, typedIp);
    QFETCH(QString, port);
    QFETCH(QString, message);
    QFETCH(QString, at);

    DialogDriver ui;
    QVERIFY(ui.open());
    ModifyMatrixServerDlg& dialog = ui.dialog;
    ui.type(ui.name(), name);
    ui.typeIp(typedIp);
    ui.type(ui.port(), port);
    ui.save();

    // The expected text passes through tr, so the check holds whether or not the installed
    // translation replaces the English message.
    QCOMPARE(QToolTip::text(), QObject::tr(message.toUtf8()));
    QWidget* owner = tipOwner({ ui.name(), ui.ip(), ui.port() });
    QVERIFY(owner);
    QCOMPARE(owner->objectName(), at);
    // A refused save leaves the dialog open, with its result still Rejected.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestModifyMatrixServerDlg::acceptedServerIsComplete()
{
    DialogDriver ui;
    QVERIFY(ui.open());
    ModifyMatrixServerDlg& dialog = ui.dialog;
    // The trailing blank is typed on purpose, to show that the saved name is trimmed.
    ui.type(ui.name(), QStringLiteral("gamma "));
    // 192, 168, nothing, 1: "." in the empty third field stays there, so click the fourth.
    ui.typeIp(QStringLiteral("192168."));
    QCOMPARE(QApplication::focusWidget(), ui.ip()->field(2));
    QTest::mouseClick(ui.ip()->field(3), Qt::LeftButton);
    QTest::keyClicks(ui.ip()->field(3), QStringLiteral("1"));
    ui.type(ui.port(), QStringLiteral("9100"));
    ui.save();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    const MatrixServerInfo server = dialog.server();
    QCOMPARE(server.serverName, QStringLiteral("gamma")); // without the blank typed after it
    // The third field was left empty and is saved as 0.
    QCOMPARE(server.serverIp, QStringLiteral("192.168.0.1"));
    QCOMPARE(server.serverPort, 9100);
    // A new server gets a fresh, braced QUuid string; user name and password stay empty in add
    // mode.
    QVERIFY(!QUuid(server.serverUid).isNull());
    QVERIFY(server.serverUid.startsWith(QLatin1Char('{')));
    QVERIFY(server.serverUserName.isEmpty());
    QVERIFY(server.serverUserPassword.isEmpty());
}

void TestModifyMatrixServerDlg::portFieldRefusesBadInput()
{
    DialogDriver ui;
    QVERIFY(ui.open());
    // Each keystroke that would leave an invalid port is refused on its own. So "080" loses its
    // leading 0 and keeps "80", "65536" keeps "6553" because 65536 is above 65535, "9a0" drops the
    // letter, and "0" keeps nothing.
    const QList<QPair<QString, QString>> typedAndKept = {
        { "0", "" }, { "080", "80" }, { "+80", "80" }, { "8,080", "8080" },
        { "65535", "65535" }, { "65536", "6553" }, { "9a0", "90" },
    };
    for (const auto& [typed, kept] : typedAndKept) {
        ui.type(ui.port(), typed);
        QCOMPARE(ui.port()->text(), kept);
    }
}

void TestModifyMatrixServerDlg::portIsReadAsTheFieldTakesIt_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    // "_" stands for the locale's group separator.
    QTest::newRow("C, group separator") << "C" << "8_080" << "8080";
    QTest::newRow("German, group separator") << "de_DE" << "8_080" << "8080";
    QTest::newRow("German, comma") << "de_DE" << "8,080" << "8080";
    QTest::newRow("French, group separator") << "fr_FR" << "8_080" << "8080";
    QTest::newRow("Arabic digits") << "ar_EG" << QStringLiteral("\u0668\u0660\u0668\u0660")
                                   << QStringLiteral("\u0668\u0660\u0668\u0660");
}

void TestModifyMatrixServerDlg::portIsReadAsTheFieldTakesIt()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    // The default locale is switched only while the dialog is built and is restored at once, so
    // the field keeps that locale while the rest of the test runs as before.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    DialogDriver ui;
    QLocale::setDefault(before);
    QVERIFY(ui.open());
    ui.type(ui.name(), QStringLiteral("gamma"));
    ui.typeIp(QStringLiteral("10.0.0.77"));
    // "_" in the row becomes that locale's group separator before typing.
    ui.type(ui.port(), QString(typed).replace(QLatin1Char('_'), QLocale(locale).groupSeparator()));
    QCOMPARE(ui.port()->text(), kept);
    ui.save();
    QCOMPARE(ui.dialog.result(), int(QDialog::Accepted));
    // Every row, Arabic-Indic digits included, must save as port 8080, so the port is read in the
    // field's own locale.
    QCOMPARE(ui.dialog.server().serverPort, 8080);
}

void TestModifyMatrixServerDlg::tabRunsThroughEveryField()
{
    DialogDriver ui;
    QVERIFY(ui.open());
    // Keyboard focus only moves while the dialog is the active window.
    ui.dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ui.dialog));
    // Expected Tab order: name, the four address fields left to right, port, then Save and Cancel.
    const QList<QWidget*> order{ui.name(), ui.ip()->field(0), ui.ip()->field(1), ui.ip()->field(2),
                                ui.ip()->field(3), ui.port(), ui.child<QPushButton>("saveBt"),
                                ui.child<QPushButton>("cancelBt")};
    auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QStringLiteral("%1 %2").arg(focus->metaObject()->className(), focus->objectName()) : QString();
    };
    // Focus starts at the name field; each Tab must land on the next entry, and the failure
    // message names the widget that got focus instead.
    ui.name()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), order.first());
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == order.at(i), qPrintable(QStringLiteral("step %1: %2").arg(i).arg(focusName())));
    }
    // Starting from Cancel, Shift+Tab must visit the same widgets in reverse, down to the name
    // field.
    for (int i = order.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(QApplication::focusWidget() == order.at(i), qPrintable(QStringLiteral("back to %1: %2").arg(i).arg(focusName())));
    }
}

void TestModifyMatrixServerDlg::editKeepsOwnNameAndAddress()
{
    // Opened for beta, the dialog shows it in edit mode with the address locked.
    DialogDriver ui(&m_beta);
    QVERIFY(ui.open());
    ModifyMatrixServerDlg& dialog = ui.dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("编辑矩阵服务器"));
    QCOMPARE(ui.name()->text(), QStringLiteral("beta"));
    QCOMPARE(ui.ip()->text(), QStringLiteral("10.0.0.2"));
    QCOMPARE(ui.port()->text(), QStringLiteral("9020"));
    QVERIFY(!ui.ip()->isEnabled());

    ui.type(ui.port(), QStringLiteral("9021"));
    // Keeping beta's own name and address passes the clash checks; only the port changes and the
    // uid stays beta's.
    ui.save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const MatrixServerInfo server = dialog.server();
    QCOMPARE(server.serverUid, m_beta.serverUid);
    QCOMPARE(server.serverName, QStringLiteral("beta"));
    QCOMPARE(server.serverIp, QStringLiteral("10.0.0.2"));
    QCOMPARE(server.serverPort, 9021);
}

void TestModifyMatrixServerDlg::editRejectsOtherServersName()
{
    DialogDriver ui(&m_beta);
    QVERIFY(ui.open());
    ModifyMatrixServerDlg& dialog = ui.dialog;
    ui.type(ui.name(), QStringLiteral("alpha"));
    ui.save();
    // The expected text is the Chinese translation loaded in initTestCase, not the English source.
    QCOMPARE(QToolTip::text(), QStringLiteral("矩阵服务器名称已存在！"));
    QVERIFY(dialog.isVisible());

    // After a refused save the same dialog can be corrected and saved, and the renamed server
    // keeps beta's uid.
    ui.type(ui.name(), QStringLiteral("delta"));
    ui.save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.server().serverName, QStringLiteral("delta"));
    QCOMPARE(dialog.server().serverUid, m_beta.serverUid);
}

void TestModifyMatrixServerDlg::cancelRejects()
{
    DialogDriver ui;
    QVERIFY(ui.open());
    ModifyMatrixServerDlg& dialog = ui.dialog;
    ui.type(ui.name(), QStringLiteral("gamma"));
    // The result is forced to Accepted first, so the check proves that the Cancel click itself
    // sets Rejected.
    dialog.setResult(QDialog::Accepted);
    QTest::mouseClick(ui.child<QPushButton>("cancelBt"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestModifyMatrixServerDlg)
#include "tst_modifymatrixserverdlg.moc"
