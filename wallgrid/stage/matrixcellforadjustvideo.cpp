#include "stage/matrixcellforadjustvideo.h"

#include "stage/channelwt.h"

#include <QGridLayout>
#include <QPainter>

#include <cmath>

namespace WALLGRID {

MatrixCellForAdjustVideo::MatrixCellForAdjustVideo(QWidget* parent)
    : MatrixCell(parent, "matrixVideoCell")
    , m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
}

int MatrixCellForAdjustVideo::sideOf(int splitScreenCount)
{
    return int(std::sqrt(double(splitScreenCount)));
}

void MatrixCellForAdjustVideo::setSplitScreenCount(int splitScreenCount)
{
    if (splitScreenCount == m_splitScreenCount || splitScreenCount < 1)
        return;
    m_splitScreenCount = splitScreenCount;
    for (ChannelWt* window : qAsConst(m_channelWts)) {
        window->hide();
        m_layout->removeWidget(window);
        window->deleteLater();
    }
    m_channelWts.clear();

    const int n = sideOf(splitScreenCount);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            auto* window = new ChannelWt(this);
            window->setChannelWtIndex(i * n + j);
            m_channelWts.append(window);
            m_layout->addWidget(window, i, j);
        }
    }
    update();
}

void MatrixCellForAdjustVideo::paintEvent(QPaintEvent* event)
{
    MatrixCell::paintEvent(event);
    QPainter painter(this);
    paintCellNumber(painter, Qt::darkGray, true);
    if (m_splitScreenCount <= 0)
        return;

    // One-pixel lines, filled as rectangles: the same pixels as drawn lines, and much
    // cheaper on the many-rectangle clip that a relayout of the windows leaves.
    const int n = sideOf(m_splitScreenCount);
    const double dx = double(width()) / n;
    const double dy = double(height()) / n;
    for (int i = 1; i < n; ++i) {
        painter.fillRect(int(i * dx), 0, 1, height(), Qt::white);
        painter.fillRect(0, int(i * dy), width(), 1, Qt::white);
    }
}

} // namespace WALLGRID
