#pragma once

#include "chanbook.h"

#include <QMap>
#include <QObject>

class QTimer;

namespace WALLGRID {

// Slide shows on the screens of the connected wall, run by Wallgrid itself: a screen split
// into n windows shows its channels n at a time, the next page every interval, round and
// round. Only the server's ordinary "set channels" request is used, so any server will do.
class SlideShowTours : public QObject
{
    Q_OBJECT

public:
    explicit SlideShowTours(QObject* parent = nullptr);

    // Starts (or restarts) the slide show of a screen and sends its first page at once.
    // Channels that fit the windows in one page need no slide show: false, nothing sent.
    bool start(int screenNumber, const QList<ChannelInfo>& channels, int splitCount, int intervalMs);
    void stop(int screenNumber);
    void stopAll();

    bool isRunning(int screenNumber) const { return m_tours.contains(screenNumber); }
    QList<int> runningScreens() const { return m_tours.keys(); }

signals:
    void signalSlideShowsChanged();

private:
    struct Tour
    {
        QList<ChannelInfo> channels;
        int splitCount = 1;
        int nextPage = 0;
        QTimer* timer = nullptr;
    };

    void showNextPage(int screenNumber);

    QMap<int, Tour> m_tours; // by screen number
};

} // namespace WALLGRID
