/*
 * Shows one voice call in an always-on-top dialog that deletes itself when closed.
 * VoiceCallBusiness drives it through setCallState, showFailure, setDeviceName and
 * resetVoiceCallButton. The dialog answers through signalVoiceCallClosed and
 * signalVoiceCallReconnect, and calls the business's talk and close methods directly. Mouse and
 * hover input on the image labels comes in through eventFilter, and Space comes in through a
 * QAction; talking starts only while the business reports Connected. Each show slides the dialog
 * into the bottom-right corner of the host's main window and re-aims the slide while that window
 * moves.
 */
#include "voicecalldlg.h"
#include "ui_voicecalldlg.h"

#include "moduleformmoduleinit.h"
#include "videomanager.h"
#include "voicecallbusiness.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMovie>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>

namespace TALKMOD_MODULE {

namespace {

const QString lampNormal = QStringLiteral(":/images/images/lamp_normal.png");
const QString lampGreen = QStringLiteral(":/images/images/lamp_green.png");
const QString lampRed = QStringLiteral(":/images/images/lamp_red.png");
const QString voiceCallNormal = QStringLiteral(":/images/images/voiceCall_normal.png");
const QString voiceCallHover = QStringLiteral(":/images/images/voiceCall_hover.png");
const QString closeNormal = QStringLiteral(":/images/images/close_normal.png");
const QString closeHover = QStringLiteral(":/images/images/close_hover.png");
const QString reconnectNormal = QStringLiteral(":/images/images/reconnect_normal.png");
const QString reconnectHover = QStringLiteral(":/images/images/reconnect_hover.png");
const QString reconnectPress = QStringLiteral(":/images/images/reconnect_press.png");

// With a 200 ms tick, one lamp cycle of five steps takes one second.
constexpr int connectingIntervalMs = 200;
constexpr int slideDurationMs = 3000;
// The gap, in pixels, between the dialog and the corner it slides into.
constexpr int cornerGap = 10;

VoiceCallBusiness& business()
{
    return VoiceCallBusiness::_instance();
}

} // namespace

VoiceCallDlg::VoiceCallDlg(QWidget* parent)
    : MoveableDialog(parent, true)
    , m_ui(std::make_unique<Ui::VoiceCallDlg>())
    , m_movie(new QMovie(QStringLiteral(":/images/images/voiceCall_pressed.gif"), QByteArray(), this))
    , m_connectingTimer(new QTimer(this))
    , m_slideAnimation(std::make_unique<QPropertyAnimation>(this, "pos"))
    // A child of the dialog, so that it goes with it (one action per call otherwise piles up).
    , m_voiceCallAction(new QAction(this))
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // After the close, the business's QPointer to this dialog becomes null.
    setAttribute(Qt::WA_DeleteOnClose);

    m_voiceCallAction->setShortcut(Qt::Key_Space);
    // One press, one toggle: a held key's auto-repeat must not flip talking on and off.
    m_voiceCallAction->setAutoRepeat(false);
    addAction(m_voiceCallAction);
    // The movie runs from the start, so setMovie in startTalk shows it already playing.
    m_movie->start();

    m_ui->widget->setColor(QStringLiteral("#2b2f3a"));
    m_ui->deviceName->setProperty("Talkmod_deviceName", true);
    m_ui->callStateText->setProperty("Talkmod_callState", true);

    setImage(m_ui->voiceCall, voiceCallNormal);
    setImage(m_ui->close, closeNormal);
    setImage(m_ui->reconnect, reconnectNormal);
    // The deviceName label is watched only for Resize, so that its text is elided again to the new
    // width.
    for (QLabel* label : {m_ui->voiceCall, m_ui->close, m_ui->reconnect, m_ui->deviceName})
        label->installEventFilter(this);
    setLamps(lampNormal);

    connect(m_connectingTimer, &QTimer::timeout, this, &VoiceCallDlg::slotConnectingTimerTimeout);
    connect(m_voiceCallAction, &QAction::triggered, this, &VoiceCallDlg::slotVoiceCallActionTriggered);
}

VoiceCallDlg::~VoiceCallDlg() = default;

// Connecting restarts the timer but leaves the lamps as they are; with m_lampStep reset to 0, the
// next tick begins at lamp_4.
void VoiceCallDlg::setCallState(int state)
{
    switch (state) {
    case VoiceCallBusiness::Idle:
        setLamps(lampNormal);
        break;
    case VoiceCallBusiness::Connecting:
        m_connectingTimer->start(connectingIntervalMs);
        break;
    case VoiceCallBusiness::Connected:
        m_connectingTimer->stop();
        setLamps(lampGreen);
        break;
    case VoiceCallBusiness::Failed:
        m_connectingTimer->stop();
        setLamps(lampRed);
        break;
    default:
        break;
    }
    m_lampStep = 0;
    // This clears the failure line, which is why showFailure sets its text only after calling
    // this.
    m_ui->callStateText->clear();
}

void VoiceCallDlg::showFailure(Failure failure)
{
    setCallState(VoiceCallBusiness::Failed);
    switch (failure) {
    case Failure::DeviceOffline:
        m_ui->callStateText->setText(tr("Device offline"));
        break;
    case Failure::NotBuilt:
        m_ui->callStateText->setText(tr("Call could not be set up"));
        break;
    case Failure::ChannelLost:
        m_ui->callStateText->setText(tr("Call lost"));
        break;
    }
}

void VoiceCallDlg::setDeviceName(const QString& text)
{
    m_deviceName = text;
    // Lay out now, so that the label's width is known before the dialog is first shown.
    layout()->activate();
    showDeviceName();
}

void VoiceCallDlg::showDeviceName()
{
    QLabel* label = m_ui->deviceName;
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    // Elision uses the label's current contents width, so it has to run again after each resize.
    const int width = label->contentsRect().width();
    const QStringList lines = m_deviceName.split(QStringLiteral("\r\n"));
    QStringList shown;
    for (const QString& line : lines)
        shown << metrics.elidedText(line, Qt::ElideRight, width);
    label->setText(shown.join(QStringLiteral("\r\n")));
    // A tool tip that looks like markup would be rendered as such: hand it over as HTML.
    const bool elided = shown != lines;
    // The tool tip joins the lines with '\n', which convertFromPlainText turns into HTML line
    // breaks.
    const QString full = lines.join(QLatin1Char('\n'));
    label->setToolTip(elided ? Qt::convertFromPlainText(full, Qt::WhiteSpaceNormal) : QString());
}

void VoiceCallDlg::resetVoiceCallButton()
{
    setImage(m_ui->voiceCall, voiceCallNormal);
    m_talking = false;
}

void VoiceCallDlg::startTalk()
{
    // Setting a movie replaces the pixmap, and stopTalk and resetVoiceCallButton put the pixmap
    // back.
    m_ui->voiceCall->setMovie(m_movie);
    business().startTalk();
    m_talking = true;
}

void VoiceCallDlg::stopTalk()
{
    setImage(m_ui->voiceCall, voiceCallNormal);
    business().stopTalk();
    m_talking = false;
}

// Steps 0 to 3 light lamp_4 red, lamp_3 green, lamp_2 red and lamp_1 green; step 4 clears all
// four, and the counter wraps to 0.
void VoiceCallDlg::slotConnectingTimerTimeout()
{
    // Lights the lamps from the bottom up, one a tick, then clears them all.
    switch (m_lampStep) {
    case 0:
        setImage(m_ui->lamp_4, lampRed);
        break;
    case 1:
        setImage(m_ui->lamp_3, lampGreen);
        break;
    case 2:
        setImage(m_ui->lamp_2, lampRed);
        break;
    case 3:
        setImage(m_ui->lamp_1, lampGreen);
        break;
    default:
        setLamps(lampNormal);
        // Any step of 4 or more lands here, and setting it to 4 makes the line below wrap it to 0.
        m_lampStep = 4;
        break;
    }
    m_lampStep = m_lampStep == 4 ? 0 : m_lampStep + 1;
}

void VoiceCallDlg::slotVoiceCallActionTriggered()
{
    // While the mouse holds push-to-talk, Space does nothing, so the two inputs cannot fight over
    // m_talking.
    if (business().callState() != VoiceCallBusiness::Connected || m_mouseHeld)
        return;
    if (m_talking)
        stopTalk();
    else
        startTalk();
}

bool VoiceCallDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->voiceCall)
        filterVoiceCallEvent(event->type());
    else if (watched == m_ui->close)
        filterCloseEvent(event->type());
    else if (watched == m_ui->reconnect)
        filterReconnectEvent(event->type());
    else if (watched == m_ui->deviceName && event->type() == QEvent::Resize)
        showDeviceName();
    else if (watched == hostMainWindow())
        followMainWindow(event->type());
    // Every event still goes on to MoveableDialog, and its answer is returned, so none is
    // swallowed here.
    return MoveableDialog::eventFilter(watched, event);
}

void VoiceCallDlg::filterVoiceCallEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter:
        if (!m_talking)
            setImage(m_ui->voiceCall, voiceCallHover);
        break;
    case QEvent::Leave:
        if (!m_talking)
            setImage(m_ui->voiceCall, voiceCallNormal);
        break;
    case QEvent::MouseButtonPress:
        // A press starts talking only when connected, but a release always stops it and sends
        // TalkStop.
        if (business().callState() == VoiceCallBusiness::Connected) {
            m_mouseHeld = true;
            startTalk();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_mouseHeld = false;
        stopTalk();
        break;
    default:
        break;
    }
}

void VoiceCallDlg::filterCloseEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter:
        setImage(m_ui->close, closeHover);
        break;
    case QEvent::Leave:
        setImage(m_ui->close, closeNormal);
        break;
    case QEvent::MouseButtonPress:
        // close() leads to closeEvent, which emits signalVoiceCallClosed, and the business then
        // hangs up.
        close();
        break;
    default:
        break;
    }
}

void VoiceCallDlg::filterReconnectEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Enter:
        setImage(m_ui->reconnect, reconnectHover);
        break;
    case QEvent::Leave:
        setImage(m_ui->reconnect, reconnectNormal);
        break;
    case QEvent::MouseButtonPress:
        // The order is: stop talking, tear the channel down, show the connecting lamps, then ask
        // the business to open the same channel again.
        if (m_talking)
            stopTalk();
        business().closeVoice();
        setImage(m_ui->reconnect, reconnectPress);
        setCallState(VoiceCallBusiness::Connecting);
        emit signalVoiceCallReconnect();
        break;
    case QEvent::MouseButtonRelease:
        setImage(m_ui->reconnect, reconnectHover);
        break;
    default:
        break;
    }
}

void VoiceCallDlg::showEvent(QShowEvent* event)
{
    MoveableDialog::showEvent(event);
    // The host's window may still be placed by the window manager after this (a call asked
    // for at start-up): the slide follows it while it runs.
    if (QWidget* mainWindow = hostMainWindow())
        mainWindow->installEventFilter(this);
    m_slideAnimation->stop();
    m_slideAnimation->setDuration(slideDurationMs);
    m_slideAnimation->setEasingCurve(QEasingCurve::OutElastic);
    // The slide starts from wherever the dialog is now, so a repeated show moves it from its
    // current place.
    m_slideAnimation->setStartValue(pos());
    m_slideAnimation->setEndValue(slideTarget());
    m_slideAnimation->start();
}

QWidget* VoiceCallDlg::hostMainWindow()
{
    return TERN_MODULEFORM_MODULE::ModuleFormModuleInit::_instance().getMainWindow();
}

void VoiceCallDlg::followMainWindow(QEvent::Type type)
{
    // Once the slide has ended, the dialog stays put even if the main window moves.
    if ((type == QEvent::Move || type == QEvent::Resize) && m_slideAnimation->state() == QAbstractAnimation::Running)
        m_slideAnimation->setEndValue(slideTarget());
}

QPoint VoiceCallDlg::slideTarget() const
{
    // Into the bottom-right corner of the host's main window (of the screen without one).
    const QWidget* mainWindow = hostMainWindow();
    QPoint corner;
    if (mainWindow) {
        // mapToGlobal of (width, height) gives the point just past the bottom-right pixel; the
        // screen branch adds (1, 1) to bottomRight() to match. For example, a window at (100,100)
        // sized 800x600 gives (900,700), and a 300x120 dialog then goes to (590,570).
        corner = mainWindow->mapToGlobal(QPoint(mainWindow->width(), mainWindow->height()));
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        corner = screen->availableGeometry().bottomRight() + QPoint(1, 1);
    }
    return corner - QPoint(width() + cornerGap, height() + cornerGap);
}

void VoiceCallDlg::closeEvent(QCloseEvent* event)
{
    // The close is reported before the base class handles it, so the business hangs up while the
    // dialog still exists.
    emit signalVoiceCallClosed();
    TERN_BASE_MODULE::VideoManager::_instance().closeAllVideosSound();
    MoveableDialog::closeEvent(event);
}

void VoiceCallDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is not passed on to MoveableDialog, so it has no effect on the dialog.
    if (event->key() == Qt::Key_Escape)
        return;
    MoveableDialog::keyPressEvent(event);
}

void VoiceCallDlg::setLamps(const QString& image)
{
    for (QLabel* lamp : {m_ui->lamp_1, m_ui->lamp_2, m_ui->lamp_3, m_ui->lamp_4})
        setImage(lamp, image);
}

void VoiceCallDlg::setImage(QLabel* label, const QString& image)
{
    label->setPixmap(QPixmap(image));
}

} // namespace TALKMOD_MODULE
