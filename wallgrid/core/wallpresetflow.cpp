/*
 * Carries out a save or a recall in two steps: it asks the connected server for its wall, then
 * acts on the newest layout report that follows. The answer timer bounds the wait and doubles as
 * the pending flag, while the settle timer gathers a burst of reports into one. A timeout, a
 * disconnect or a recovery to the initial state ends a pending action with signalFailed. A recall
 * sends its plan as one batch through WallgridBusiness and then asks for the layout again.
 */
#include "core/wallpresetflow.h"

#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QTimer>

namespace WALLGRID {

namespace {

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

// Sends the plan; returns what could not be sent, for the operator.
QStringList send(const RecallPlan& plan)
{
    QList<UnsentChannel> unsent;
    WallgridBusiness& b = business();
    // A new wall size goes first, before the order and splits it could reset on the server;
    // everything sits inside one batch update.
    b.setBatchUpdate(true);
    if (plan.setWallSize)
        b.setWallSize(plan.rows, plan.columns);
    if (!plan.order.isEmpty())
        b.setScreenOrder(plan.order);
    for (const auto& split : plan.splits)
        b.splitScreen(split.first, split.second);
    for (const auto& channels : plan.channels) {
        if (channels.second.isEmpty())
            b.clearScreenChannels(channels.first);
        else
            unsent << b.setScreenChannels(channels.first, channels.second);
    }
    b.setBatchUpdate(false);
    return unsent.isEmpty() ? QStringList() : QStringList{unsentText(unsent)};
}

} // namespace

WallPresetFlow::WallPresetFlow(QObject* parent)
    : QObject(parent)
    , m_answerTimer(new QTimer(this))
    , m_settleTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(answerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, &WallPresetFlow::fail);
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(settleMs);
    connect(m_settleTimer, &QTimer::timeout, this, &WallPresetFlow::act);
    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    connect(&hub, &WallgridSignals::signalMatrixCellsLayoutInfo, this, &WallPresetFlow::slotMatrixCellsLayoutInfo);
    connect(&hub, &WallgridSignals::signalDisconnectServer, this, &WallPresetFlow::fail);
    connect(&hub, &WallgridSignals::signalRecoverToInitial, this, &WallPresetFlow::fail);
}

void WallPresetFlow::save(const QString& name)
{
    // Only the name carries over; the rest is filled from the wall once the answer comes.
    m_preset = WallPreset();
    m_preset.name = name;
    ask(Action::Save);
}

void WallPresetFlow::recall(const WallPreset& preset, const QList<ChannelInfo>& available)
{
    m_preset = preset;
    m_available = available;
    ask(Action::Recall);
}

bool WallPresetFlow::isPending() const
{
    return m_answerTimer->isActive();
}

void WallPresetFlow::ask(Action action)
{
    m_action = action;
    m_asked = false;
    // A settle timer left from an earlier action must not act on this one.
    m_settleTimer->stop();
    m_answerTimer->start();
    // Reports already waiting in the event queue are older than the question: they go by
    // first. The first one after it is the answer (or newer still).
    QMetaObject::invokeMethod(this, [this] {
        // The action may have failed before this runs; then no request is sent.
        m_asked = isPending();
        if (m_asked)
            business().requestLayout();
    }, Qt::QueuedConnection);
}

void WallPresetFlow::slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& wall)
{
    if (!m_asked || wall.layoutPage != 1)
        return; // a wall being arranged is neither saved nor recalled onto
    m_wall = wall;
    // The settle timer is not restarted by later reports, so it fires settleMs after the first
    // with the newest by then: reports at 0 and 100 ms lead to acting at 150 ms on the second.
    if (!m_settleTimer->isActive())
        m_settleTimer->start();
}

void WallPresetFlow::act()
{
    // Cleared before acting, so the layout requested after a recall does not start another round.
    m_asked = false;
    m_answerTimer->stop();
    if (m_action == Action::Save)
        saveOn(m_wall);
    else
        recallOn(m_wall);
}

void WallPresetFlow::saveOn(const MatrixCellsLayoutInfo& wall)
{
    const WallPreset preset = presetOfWall(m_preset.name, wall, business().rememberedChannels());
    QList<int> withoutChannels;
    for (const PresetScreen& screen : preset.screens) {
        if (!screen.channelsKnown)
            withoutChannels << screen.screenNumber;
    }
    emit signalSaved(preset.name, business().savePreset(preset), withoutChannels);
}

void WallPresetFlow::recallOn(const MatrixCellsLayoutInfo& wall)
{
    const RecallPlan plan = planRecall(m_preset, wall, business().rememberedChannels(), m_available);
    QStringList leftOut = plan.leftOut;
    if (!plan.isEmpty()) {
        leftOut << send(plan);
        business().requestLayout();
    }
    emit signalRecalled(m_preset.name, leftOut);
}

void WallPresetFlow::fail()
{
    // With nothing pending, a disconnect or recovery emits nothing.
    if (!isPending())
        return;
    m_asked = false;
    m_answerTimer->stop();
    m_settleTimer->stop();
    emit signalFailed(m_preset.name);
}

} // namespace WALLGRID
