#pragma once

#include <QPoint>
#include <QSystemTrayIcon>
#include <QWidget>

#include <memory>

class QAction;

namespace WALLGRID {

namespace Ui {
class MainWindow;
}

class WallgridWt;

// Wallgrid's only top-level window: a frameless window with its own title bar (dragged
// with the mouse, double click maximises), the workspace in the middle and a status bar
// with the current server's connection state and address. A tray icon keeps the program
// reachable while the window is hidden; the program ends only through "Quit" in the tray
// menu or the close button after confirmation.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    WallgridWt* wallgridWt() const;

public slots:
    void slotCloseBtClicked();
    void slotMinimizeBtClicked();
    void slotMaximizeBtClicked(bool checked);
    void slotUpdateServerLabelInfo(const QString& serverName);
    void slotServerConnectState(const QString& serverName, bool connectOK);
    void slotDisconnectServer(const QString& serverName);
    void slotWallgridProjectRepeatedStart(const QString& message);
    void slotSystemTrayIconMenuTriggered(QAction* action);
    void slotSystemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // Tells the operator what is wrong with the server list's file, once per new trouble.
    void slotTellServerStoreState();

private:
    void showConnected(bool connected);
    void showInFront();
    void quit();

    std::unique_ptr<Ui::MainWindow> m_ui;
    QSystemTrayIcon* m_trayIcon;
    QAction* m_showAction;
    QAction* m_quitAction;
    bool m_dragging = false;
    QPoint m_dragOffset;
    QString m_toldStoreNotice;
};

} // namespace WALLGRID
