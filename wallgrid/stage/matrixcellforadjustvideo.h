#pragma once

#include "stage/matrixcell.h"

#include <QList>
#include <QStringList>

#include "chanbook.h"

class QGridLayout;

namespace WALLGRID {

class ChannelWt;

// The cell of the video grid: its screen number in dark grey italics, divided into n x n
// video windows by white lines, with one ChannelWt per window. The windows show the names
// of their channels; where only the number of channels is known the cell shows that
// instead, and a screen running a slide show is marked. Channels dragged from the channel
// tree can be dropped onto a window.
class MatrixCellForAdjustVideo : public MatrixCell
{
    Q_OBJECT

public:
    explicit MatrixCellForAdjustVideo(QWidget* parent = nullptr);

    int splitScreenCount() const { return m_splitScreenCount; }
    // Divides the cell into n x n windows, n the integer square root of the count. A count
    // below 1, or the current one, changes nothing.
    void setSplitScreenCount(int splitScreenCount);
    QList<ChannelWt*> channelWts() const { return m_channelWts; }

    // Window i shows names[i]; names beyond the windows wait for a larger split.
    void setChannelNames(const QStringList& names);
    // The screen shows `count` channels whose names are not known here (changed at another
    // workstation): the windows show no names and the cell the count.
    void setUnknownChannelCount(int count);
    // The cell's own notes, as drawn: the channel count and the slide-show mark.
    QStringList notes() const;
    void setSlideShowMarked(bool marked);
    // The window a drag hovers over, framed; -1 when none.
    int dropWindow() const { return m_dropWindow; }

signals:
    // Channels dropped onto window `windowIndex` (-1: between windows); `group`: a whole
    // group was dropped.
    void signalChannelsDropped(int cellIndex, int windowIndex, const QList<WALLGRID::ChannelInfo>& channels, bool group);

protected:
    void paintEvent(QPaintEvent* event) override;
    QString coverKey() const override;
    void paintCover(QPainter& painter) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showChannelNames();
    int windowAt(const QPoint& pos) const;
    // The window a drag would drop onto, framed while it hovers (-1: none).
    void setDropWindow(int windowIndex);
    void paintChannelNames(QPainter& painter) const;

    static int sideOf(int splitScreenCount);

    int m_splitScreenCount = -1;
    QList<ChannelWt*> m_channelWts;
    QGridLayout* m_layout;
    QStringList m_channelNames;
    int m_unknownChannelCount = 0;
    bool m_slideShowMarked = false;
    int m_dropWindow = -1;
};

} // namespace WALLGRID
