/*
 * Provides one shared busy dialog, created on first use. Showing it starts a single-shot timer. If
 * the timer fires while the dialog is still visible, the dialog hides and emits the wait id stored
 * when it was shown. Hiding early stops the timer, so no signal follows.
 */
#include "widgets/waitdialog.h"

#include "ui_waitdialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMovie>
#include <QTimer>

namespace WALLGRID {

namespace {
// Set only by instance and cleared by destroyInstance.
WaitDialog* s_instance = nullptr;
}

WaitDialog* WaitDialog::instance()
{
    if (!s_instance)
        s_instance = new WaitDialog;
    return s_instance;
}

void WaitDialog::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

WaitDialog::WaitDialog()
    : MoveableDialog(nullptr)
    , m_ui(std::make_unique<Ui::WaitDialog>())
    , m_timer(new QTimer(this))
{
    m_ui->setupUi(this);
    // Overrides the base constructor's flags, so frameless is repeated.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setProperty("whiteBodyWidget", true);
    setModal(true);
    m_timer->setSingleShot(true);

    auto* movie = new QMovie(QStringLiteral(":/images/images/rolling.gif"), QByteArray(), this);
    m_ui->gifLabel->setMovie(movie);
    movie->start();

    m_ui->titleLabel->setProperty("dialogTitle", true);
    connect(m_timer, &QTimer::timeout, this, &WaitDialog::slotWaitTimeout);
}

WaitDialog::~WaitDialog() = default;

void WaitDialog::showWait(const QString& text, const QUuid& waitId, int timeout)
{
    if (!text.isEmpty())
        m_ui->titleLabel->setText(text);
    // A second show while visible keeps the running timer and the stored wait id.
    if (isVisible())
        return;
    show();
    // Processes pending events so the dialog can be drawn before control returns to the caller.
    QCoreApplication::processEvents();
    m_waitId = waitId;
    m_timer->start(timeout);
}

void WaitDialog::showWait(const QString& text, int timeout)
{
    showWait(text, QUuid(), timeout);
}

void WaitDialog::showWait(const QString& text, bool timed)
{
    // The timer is always started first and then stopped for an untimed wait, which leaves it
    // hidden only by hideWait.
    showWait(text, QUuid(), defaultTimeout);
    if (!timed)
        m_timer->stop();
}

void WaitDialog::hideWait()
{
    if (!isVisible())
        return;
    m_timer->stop();
    hide();
    QCoreApplication::processEvents();
}

void WaitDialog::slotWaitTimeout()
{
    if (!isVisible())
        return;
    // Hides before emitting, so handlers of the signal already see the dialog closed.
    hideWait();
    emit signalWaitTimeout(m_waitId);
}

void WaitDialog::keyPressEvent(QKeyEvent* event)
{
    // Swallowing Escape keeps QDialog from rejecting, and so closing, the dialog.
    if (event->key() == Qt::Key_Escape)
        return;
    MoveableDialog::keyPressEvent(event);
}

} // namespace WALLGRID
