#pragma once

#include "stage/matrixcell.h"

#include <QList>

class QGridLayout;

namespace WALLGRID {

class ChannelWt;

// The cell of the video grid: its screen number in dark grey italics, divided into n x n
// video windows by white lines, with one ChannelWt per window.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static int sideOf(int splitScreenCount);

    int m_splitScreenCount = -1;
    QList<ChannelWt*> m_channelWts;
    QGridLayout* m_layout;
};

} // namespace WALLGRID
