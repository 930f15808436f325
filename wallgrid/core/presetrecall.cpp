/*
 * Recalls a preset in two round trips. recall() queues a layout request, and the next page-1
 * layout report is diffed against the preset by planRecall. send() then pushes the plan as one
 * batch before the wall is requested again. A single-shot timer bounds the wait; fail() ends it on
 * timeout, disconnect or reset.
 */
#include "core/presetrecall.h"

#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QTimer>

namespace WALLGRID {

namespace {

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

void send(const RecallPlan& plan)
{
    WallgridBusiness& b = business();
    b.setBatchUpdate(true);
    if (plan.setWallSize)
        b.setWallSize(plan.rows, plan.columns);
    if (!plan.order.isEmpty())
        b.setScreenOrder(plan.order);
    for (const auto& split : plan.splits)
        b.splitScreen(split.first, split.second);
    for (const auto& channels : plan.channels) {
        // An empty channel list clears the screen rather than setting nothing on it.
        if (channels.second.isEmpty())
            b.clearScreenChannels(channels.first);
        else
            b.setScreenChannels(channels.first, channels.second);
    }
    b.setBatchUpdate(false);
}

} // namespace

PresetRecall::PresetRecall(QObject* parent)
    : QObject(parent)
    , m_answerTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(answerTimeoutMs);
    connect(m_answerTimer, &QTimer::timeout, this, &PresetRecall::fail);
    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    connect(&hub, &WallgridSignals::signalMatrixCellsLayoutInfo, this, &PresetRecall::slotMatrixCellsLayoutInfo);
    connect(&hub, &WallgridSignals::signalDisconnectServer, this, &PresetRecall::fail);
    connect(&hub, &WallgridSignals::signalRecoverToInitial, this, &PresetRecall::fail);
}

void PresetRecall::recall(const WallPreset& preset, const QList<ChannelInfo>& available)
{
    m_preset = preset;
    m_available = available;
    m_pending = false;
    m_answerTimer->start();
    // Reports already waiting in the event queue are older than the question: they go by
    // first.
    QMetaObject::invokeMethod(this, [this] {
        // A timeout, disconnect or reset that came before this queued call has stopped the timer,
        // and then no request goes out.
        m_pending = m_answerTimer->isActive();
        if (m_pending)
            business().requestLayout();
    }, Qt::QueuedConnection);
}

bool PresetRecall::isPending() const
{
    return m_answerTimer->isActive();
}

void PresetRecall::slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& wall)
{
    // Until the queued request is out, and for pages other than 1, reports are ignored while the
    // timer keeps running.
    if (!m_pending || wall.layoutPage != 1)
        return; // a wall being arranged takes no preset
    m_pending = false;
    m_answerTimer->stop();
    const RecallPlan plan = planRecall(m_preset, wall, business().rememberedChannels(), m_available);
    // An empty plan sends nothing and asks for no refresh, yet signalRecalled still reports the
    // preset as recalled.
    if (!plan.isEmpty()) {
        send(plan);
        business().requestLayout();
    }
    emit signalRecalled(m_preset.name, plan.leftOut);
}

void PresetRecall::fail()
{
    // Only a running wait can fail, so a disconnect or reset while idle emits nothing.
    if (!m_answerTimer->isActive())
        return;
    m_pending = false;
    m_answerTimer->stop();
    emit signalRecallFailed(m_preset.name);
}

} // namespace WALLGRID
