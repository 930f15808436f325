/*
 * Builds the main window and keeps its status bar, tray icon and title bar working. The
 * constructor wires button clicks, tray actions and the signal hub's server reports to slots. The
 * title bar's mouse events reach eventFilter, which drags the unmaximised window and toggles
 * maximising. Hiding goes through hide(), restoring through showInFront(), and ending through
 * quit(), which stops the application's event loop. The business's notice about the server list is
 * shown as a warning once per distinct text, after start-up and on each store change.
 */
#include "core/mainwindow.h"

#include "widgets/messagebox.h"
#include "ui_mainwindow.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace WALLGRID {

namespace {

const char* const trayIconPath = ":/logo/images/wallgrid.ico";

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_trayIcon(new QSystemTrayIcon(this))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Wallgrid"));
    resize(1024, 768);
    // Without the system frame there is no system title bar, so dragging and maximising by the
    // title are done in eventFilter on titleWt.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setFocusPolicy(Qt::ClickFocus);
    // Closing deletes the window, and with it the tray icon and menu, which both have it as
    // parent.
    setAttribute(Qt::WA_DeleteOnClose);

    slotUpdateServerLabelInfo(ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().firstServer().serverName);
    showConnected(false);
    m_ui->titleWt->installEventFilter(this);

    auto* menu = new QMenu(this);
    m_showAction = menu->addAction(QObject::tr("Show Main Wnd"));
    m_quitAction = menu->addAction(QObject::tr("Quit"));
    m_trayIcon->setContextMenu(menu);
    m_trayIcon->setIcon(QIcon(QString::fromLatin1(trayIconPath)));
    m_trayIcon->setToolTip(QObject::tr("Wallgrid"));
    m_trayIcon->show();

    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    connect(m_ui->closeBt, &QPushButton::clicked, this, &MainWindow::slotCloseBtClicked);
    connect(m_ui->minimizeBt, &QPushButton::clicked, this, &MainWindow::slotMinimizeBtClicked);
    connect(m_ui->maximizeBt, &QPushButton::clicked, this, &MainWindow::slotMaximizeBtClicked);
    connect(&hub, &WallgridSignals::signalUpdateServerLabelInfo, this, &MainWindow::slotUpdateServerLabelInfo);
    connect(&hub, &WallgridSignals::signalServerConnectState, this, &MainWindow::slotServerConnectState);
    connect(&hub, &WallgridSignals::signalDisconnectServer, this, &MainWindow::slotDisconnectServer);
    connect(menu, &QMenu::triggered, this, &MainWindow::slotSystemTrayIconMenuTriggered);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::slotSystemTrayIconActivated);
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    connect(&business, &WallgridBusiness::signalServerStoreChanged, this, &MainWindow::slotTellServerStoreState);
    // Over the window, once it shows.
    QTimer::singleShot(0, this, &MainWindow::slotTellServerStoreState);
}

MainWindow::~MainWindow() = default;

WallgridWt* MainWindow::wallgridWt() const
{
    return m_ui->wallgridWt;
}

void MainWindow::quit()
{
    // QCoreApplication::quit() makes the event loop return, so app.exec() in main comes back after
    // this.
    m_trayIcon->hide();
    hide();
    close();
    QCoreApplication::quit();
}

void MainWindow::slotCloseBtClicked()
{
    const int answer = MessageBox::information(this, QObject::tr("Prompt"), QObject::tr("Are you sure quit wallgrid ?"),
                                               MessageBox::Ok | MessageBox::Cancel);
    if (answer == MessageBox::Ok)
        quit();
}

void MainWindow::slotTellServerStoreState()
{
    const QString notice = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().serverStoreNotice();
    // Empty means nothing to tell. A text equal to the last one shown is skipped, so repeated
    // store changes with the same trouble prompt only once.
    if (notice.isEmpty() || notice == m_toldStoreNotice)
        return;
    m_toldStoreNotice = notice;
    MessageBox::warning(this, QObject::tr("Prompt"), notice, MessageBox::Ok);
}

void MainWindow::slotMinimizeBtClicked()
{
    // Minimising hides the window fully; it returns through the tray menu or a double click on the
    // icon.
    hide();
}

void MainWindow::slotMaximizeBtClicked(bool checked)
{
    // eventFilter also calls this, with the toggled state, so the button's check mark is set here
    // to follow the window.
    m_ui->maximizeBt->setChecked(checked);
    if (checked) {
        showMaximized();
        m_ui->maximizeBt->setToolTip(QObject::tr("recover"));
    } else {
        showNormal();
        m_ui->maximizeBt->setToolTip(QObject::tr("maximize"));
    }
}

void MainWindow::slotUpdateServerLabelInfo(const QString& serverName)
{
    const MatrixServerInfo server = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().serverByName(serverName);
    m_ui->serverInfoLabel->setText(QObject::tr("IP Address: ") + server.serverIp + QStringLiteral("    ")
                                   + QObject::tr("Port: ") + QString::number(server.serverPort));
    // A server with an empty uid counts as unknown: the address and the connection icon are then
    // hidden, not shown blank.
    const bool known = !server.serverUid.isEmpty();
    m_ui->serverConnectState->setVisible(known);
    m_ui->serverInfoLabel->setVisible(known);
}

void MainWindow::showConnected(bool connected)
{
    m_ui->serverConnectState->setPixmap(QPixmap(connected ? QStringLiteral(":/mainWnd/images/serverConnect_ok.png")
                                                          : QStringLiteral(":/mainWnd/images/serverConnect_fail.png")));
    m_ui->serverConnectState->setProperty("connected", connected);
}

void MainWindow::slotServerConnectState(const QString&, bool connectOK)
{
    showConnected(connectOK);
}

void MainWindow::slotDisconnectServer(const QString&)
{
    showConnected(false);
}

void MainWindow::slotWallgridProjectRepeatedStart(const QString&)
{
    showInFront();
}

void MainWindow::showInFront()
{
    // Hidden to the tray, minimised by the desktop or merely covered: the operator asked
    // for the window, so bring it up whichever it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // With the minimised flag cleared above, show, raise and activateWindow cover the hidden,
    // minimised and covered cases.
    show();
    raise();
    activateWindow();
}

void MainWindow::slotSystemTrayIconMenuTriggered(QAction* action)
{
    if (action == m_quitAction)
        quit();
    else if (action == m_showAction)
        showInFront();
}

void MainWindow::slotSystemTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        showInFront();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->titleWt) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            slotMaximizeBtClicked(!isMaximized());
            break;
        case QEvent::MouseButtonPress:
            // The offset is the press point within the window. Pressing at global (500,300) with
            // the window at (400,200) gives (100,100), so a move to (520,310) puts the window at
            // (420,210) without a jump.
            if (!isMaximized()) {
                m_dragging = true;
                m_dragOffset = static_cast<QMouseEvent*>(event)->globalPos() - pos();
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging)
                move(static_cast<QMouseEvent*>(event)->globalPos() - m_dragOffset);
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the title bar still receives every event.
    return QWidget::eventFilter(watched, event);
}

} // namespace WALLGRID
