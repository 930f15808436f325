/*
 * Lets a frameless dialog be dragged with the mouse and paints its style-sheet background. A press
 * stores the offset between the cursor and the window corner. Each later move places the window at
 * the cursor minus that offset until release.
 */
#include "widgets/moveabledialog.h"
#include "widgets/stylebackground.h"

#include <QMouseEvent>
#include <QPainter>

namespace WALLGRID {

MoveableDialog::MoveableDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
}

void MoveableDialog::slotMousePress(const QPoint& mouseGloblePos)
{
    m_dragging = true;
    m_windowPos = pos();
    m_mousePos = mouseGloblePos;
    // For example, a window at (100,50) pressed at (130,60) gives offset (30,10), and the cursor
    // at (200,100) then moves it to (170,90).
    m_dragOffset = m_mousePos - m_windowPos;
}

void MoveableDialog::slotMouseRelease()
{
    m_dragging = false;
}

void MoveableDialog::slotMouseMove(const QPoint& mouseGlobePos)
{
    // Moves without a press first are ignored.
    if (m_dragging)
        move(mouseGlobePos - m_dragOffset);
}

void MoveableDialog::mousePressEvent(QMouseEvent* event)
{
    slotMousePress(event->globalPos());
}

void MoveableDialog::mouseMoveEvent(QMouseEvent* event)
{
    slotMouseMove(event->globalPos());
}

void MoveableDialog::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    slotMouseRelease();
}

void MoveableDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintStyleBackground(this, painter);
    QDialog::paintEvent(event);
}

} // namespace WALLGRID
