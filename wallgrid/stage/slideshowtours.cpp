/*
 * Cycles a screen's channels through its windows page by page, keeping one Tour per screen number
 * with its channels, its window count, the next page and its own timer. start first ends any tour
 * of that screen, so a false return still leaves the screen without one. It then sends the first
 * page at once, and the timer sends one page per interval through showNextPage. stop and stopAll
 * delete the timers, which ends the ticks, and announce the change.
 */
#include "stage/slideshowtours.h"

#include "core/wallgridbusiness.h"

#include <QTimer>

namespace WALLGRID {

SlideShowTours::SlideShowTours(QObject* parent)
    : QObject(parent)
{
}

bool SlideShowTours::start(int screenNumber, const QList<ChannelInfo>& channels, int splitCount, int intervalMs)
{
    stop(screenNumber);
    if (splitCount < 1 || channels.size() <= splitCount)
        return false;
    Tour tour;
    tour.channels = channels;
    tour.splitCount = splitCount;
    tour.timer = new QTimer(this);
    tour.timer->setInterval(intervalMs);
    connect(tour.timer, &QTimer::timeout, this, [this, screenNumber] { showNextPage(screenNumber); });
    m_tours.insert(screenNumber, tour);
    showNextPage(screenNumber);
    tour.timer->start();
    emit signalSlideShowsChanged();
    return true;
}

void SlideShowTours::stop(int screenNumber)
{
    const auto it = m_tours.find(screenNumber);
    if (it == m_tours.end())
        return;
    delete it->timer;
    m_tours.erase(it);
    emit signalSlideShowsChanged();
}

void SlideShowTours::stopAll()
{
    if (m_tours.isEmpty())
        return;
    for (const Tour& tour : qAsConst(m_tours))
        delete tour.timer;
    m_tours.clear();
    emit signalSlideShowsChanged();
}

void SlideShowTours::showNextPage(int screenNumber)
{
    Tour& tour = m_tours[screenNumber];
    // Pages are rounded up: 10 channels in 4 windows give (10 + 3) / 4 = 3 pages, channels 0–3,
    // 4–7, then 8–9, and nextPage wraps from 2 back to 0.
    const int pages = (tour.channels.size() + tour.splitCount - 1) / tour.splitCount;
    const QList<ChannelInfo> page = tour.channels.mid(tour.nextPage * tour.splitCount, tour.splitCount);
    tour.nextPage = (tour.nextPage + 1) % pages;
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().setScreenChannels(screenNumber, page);
}

} // namespace WALLGRID
