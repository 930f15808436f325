/*
 * Builds the video grid's cell: a grid layout of ChannelWt windows rebuilt whenever the split
 * count changes, channel names handed to the windows by index, and the handling of channels
 * dragged onto the cell. The lasting part (number, split lines and names) goes through coverKey
 * and paintCover, so the base class can keep it as one image. The drop frame and the notes are
 * painted on top in paintEvent after each cached draw.
 */
#include "stage/matrixcellforadjustvideo.h"

#include "stage/channelmime.h"
#include "stage/channelwt.h"

#include <QDropEvent>

#include <QGridLayout>
#include <QPainter>

#include <cmath>

namespace WALLGRID {

MatrixCellForAdjustVideo::MatrixCellForAdjustVideo(QWidget* parent)
    : MatrixCell(parent, "matrixVideoCell")
    , m_layout(new QGridLayout(this))
{
    // Two-pixel margins and spacing leave gaps between windows; a drop in a gap finds no window
    // and is reported as window -1.
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    setAcceptDrops(true);
}

// Integer square root, truncated: 9 gives 3 and 8 gives 2 (sqrt 2.83), so a count of 8 still lays
// out only 2 x 2 windows.
int MatrixCellForAdjustVideo::sideOf(int splitScreenCount)
{
    return int(std::sqrt(double(splitScreenCount)));
}

void MatrixCellForAdjustVideo::setSplitScreenCount(int splitScreenCount)
{
    if (splitScreenCount == m_splitScreenCount || splitScreenCount < 1)
        return;
    m_splitScreenCount = splitScreenCount;
    // Old windows are hidden and taken out of the layout at once, but they are deleted only once
    // control returns to the event loop.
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
            // Index i * n + j is row-major and matches the layout position (i, j);
            // showChannelNames, windowAt and paintEvent's indexing of m_channelWts all rely on it.
            window->setChannelWtIndex(i * n + j);
            m_channelWts.append(window);
            m_layout->addWidget(window, i, j);
        }
    }
    // New windows start without names, so the current names are handed out again.
    showChannelNames();
    update();
}

void MatrixCellForAdjustVideo::setChannelNames(const QStringList& names)
{
    m_channelNames = names;
    // Names and an unknown count exclude each other: setting either clears the other, so notes()
    // never shows a count next to named windows.
    m_unknownChannelCount = 0;
    showChannelNames();
    update();
}

void MatrixCellForAdjustVideo::setUnknownChannelCount(int count)
{
    m_channelNames.clear();
    m_unknownChannelCount = count;
    showChannelNames();
    update();
}

void MatrixCellForAdjustVideo::setSlideShowMarked(bool marked)
{
    if (marked == m_slideShowMarked)
        return;
    m_slideShowMarked = marked;
    update();
}

void MatrixCellForAdjustVideo::showChannelNames()
{
    for (ChannelWt* window : qAsConst(m_channelWts))
        window->setChannelName(m_channelNames.value(window->channelWtIndex()));
}

void MatrixCellForAdjustVideo::paintChannelNames(QPainter& painter) const
{
    // All names share one font sized from the first window's height, so callers must make sure the
    // list is not empty; coverKey builds the same NameFont, so a change of that height also
    // changes the key.
    NameFont font(ChannelWt::nameFont(this->font(), m_channelWts.first()->height()));
    painter.setFont(font.font());
    painter.setPen(QColor(0xcf, 0xe8, 0xff));
    for (const ChannelWt* window : m_channelWts)
        window->paintName(painter, font);
}

QStringList MatrixCellForAdjustVideo::notes() const
{
    QStringList notes;
    if (m_unknownChannelCount > 0)
        notes << tr("%n channel(s)", nullptr, m_unknownChannelCount);
    if (m_slideShowMarked)
        notes << tr("Slide show");
    return notes;
}

void MatrixCellForAdjustVideo::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is judged exactly like moving; a drag left unaccepted here gets no move or drop
    // events from Qt.
    dragMoveEvent(event);
}

void MatrixCellForAdjustVideo::dragMoveEvent(QDragMoveEvent* event)
{
    // Drags without channel data are ignored and leave the current frame as it is.
    if (!hasChannels(event->mimeData()))
        return;
    event->acceptProposedAction();
    setDropWindow(windowAt(event->pos()));
}

void MatrixCellForAdjustVideo::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropWindow(-1);
}

int MatrixCellForAdjustVideo::windowAt(const QPoint& pos) const
{
    // Window geometries are in this cell's coordinates, as are drag positions, so they compare
    // directly.
    for (const ChannelWt* window : m_channelWts) {
        if (window->geometry().contains(pos))
            return window->channelWtIndex();
    }
    return -1;
}

void MatrixCellForAdjustVideo::setDropWindow(int windowIndex)
{
    // Repainting only on change means a drag that moves within one window does not repaint the
    // cell on every event.
    if (windowIndex != m_dropWindow) {
        m_dropWindow = windowIndex;
        update();
    }
}

void MatrixCellForAdjustVideo::dropEvent(QDropEvent* event)
{
    QList<ChannelInfo> channels;
    bool group = false;
    // Data that yields no channels is left unaccepted, and the frame stays.
    if (!channelsFromMime(event->mimeData(), &channels, &group))
        return;
    event->acceptProposedAction();
    setDropWindow(-1);
    emit signalChannelsDropped(cellIndex(), windowAt(event->pos()), channels, group);
}

QString MatrixCellForAdjustVideo::coverKey() const
{
    // Names enter the key only under the condition that makes paintCover draw them, together with
    // the font key, so a new name list or name font gives a new cached image.
    QString key = QStringLiteral("\nnumber %1 split %2").arg(cellNumber()).arg(m_splitScreenCount);
    if (m_splitScreenCount > 0 && !m_channelNames.isEmpty() && !m_channelWts.isEmpty()) {
        const NameFont font(ChannelWt::nameFont(this->font(), m_channelWts.first()->height()));
        key += QStringLiteral(" names %1\n%2").arg(font.key(), m_channelNames.join(QLatin1Char('\n')));
    }
    return key;
}

void MatrixCellForAdjustVideo::paintCover(QPainter& painter) const
{
    paintCellNumber(painter, Qt::darkGray, true);
    if (m_splitScreenCount <= 0)
        return;

    // One-pixel lines, filled as rectangles: the same pixels as drawn lines, and much
    // cheaper on the many-rectangle clip that a relayout of the windows leaves.
    const int n = sideOf(m_splitScreenCount);
    // Example: width 301 and n = 3 give dx 100.33 and lines at x = 100 and 200; a split of 1 gives
    // n = 1 and no lines.
    const double dx = double(width()) / n;
    const double dy = double(height()) / n;
    for (int i = 1; i < n; ++i) {
        painter.fillRect(int(i * dx), 0, 1, height(), Qt::white);
        painter.fillRect(0, int(i * dy), width(), 1, Qt::white);
    }
    if (!m_channelNames.isEmpty() && !m_channelWts.isEmpty())
        paintChannelNames(painter);
}

void MatrixCellForAdjustVideo::paintEvent(QPaintEvent* event)
{
    // The base draws the cached layers and ends its painter, which lets this second painter open
    // on the same widget.
    MatrixCell::paintEvent(event);
    QPainter painter(this);
    // The bounds check keeps at() within the windows that exist now.
    if (m_dropWindow >= 0 && m_dropWindow < m_channelWts.size()) {
        painter.setPen(QPen(QColor(0xff, 0xc1, 0x1a), 2));
        // The rectangle is inset by one pixel, so the two-pixel outline lies within the window.
        painter.drawRect(m_channelWts.at(m_dropWindow)->geometry().adjusted(1, 1, -1, -1));
    }
    const QStringList cellNotes = notes();
    if (cellNotes.isEmpty())
        return;
    QFont font = painter.font();
    // Text size follows the cell: height 60 gives 9 pixels (the floor), 120 gives 12, and 200 or
    // more gives 14.
    font.setPixelSize(qBound(9, height() / 10, 14));
    painter.setFont(font);
    painter.setPen(QColor(0xff, 0xc1, 0x1a));
    painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop, cellNotes.join(QStringLiteral(" · ")));
}

} // namespace WALLGRID
