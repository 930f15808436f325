#pragma once

#include "widgets/moveabledialog.h"

#include <QUuid>

#include <memory>

class QTimer;

namespace WALLGRID {

namespace Ui {
class WaitDialog;
}

// The single busy indicator: a spinning image under a text, on top of everything, that
// cannot be closed with Escape. It hides itself after a timeout and then reports the
// wait id of the call that started the wait.
class WaitDialog : public MoveableDialog
{
    Q_OBJECT

public:
    static constexpr int defaultTimeout = 15000; // ms

    static WaitDialog* instance();
    static void destroyInstance();

    // Shows the dialog with the text (an empty text keeps the current one). While the
    // dialog is already visible only the text changes: the first call's timeout and wait
    // id stay in force.
    void showWait(const QString& text, const QUuid& waitId, int timeout);
    void showWait(const QString& text, int timeout);
    // Waits defaultTimeout ms, or without timeout when timed is false.
    void showWait(const QString& text, bool timed);
    void hideWait();

signals:
    void signalWaitTimeout(const QUuid& flag);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotWaitTimeout();

private:
    WaitDialog();
    ~WaitDialog() override;

    std::unique_ptr<Ui::WaitDialog> m_ui;
    QUuid m_waitId;
    QTimer* m_timer;
};

} // namespace WALLGRID
