/*
 * Dialog base that paints its body colour and an optional border, and follows the mouse while it
 * is held. A press stores the offset from the window's corner, each move keeps that offset, and a
 * release or a new show ends the drag.
 */
#include "moveabledialog.h"

#include "stylebackground.h"

#include <QMouseEvent>

namespace TERN_BASE_MODULE {

MoveableDialog::MoveableDialog(QWidget* parent, bool frameless)
    : QDialog(parent)
{
    if (frameless)
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

void MoveableDialog::setColor(const QString& color)
{
    m_color = QColor(color);
    update();
}

void MoveableDialog::setShadowFrameStyle1()
{
    m_shadowFrame = true;
    update();
}

void MoveableDialog::showEvent(QShowEvent* event)
{
    // A dialog shown again starts without a drag left over from before it was hidden.
    m_dragging = false;
    QDialog::showEvent(event);
}

void MoveableDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintColouredBackground(this, painter, m_color);
    if (m_shadowFrame) {
        painter.setPen(QColor(0, 0, 0, 160));
        // For a 400x300 dialog, the rect adjusted by -1 is 399x299, and its one-pixel outline
        // covers pixels 0..399 and 0..299, the outer edge; the light line sits one pixel inside
        // it.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QColor(255, 255, 255, 40));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
    QDialog::paintEvent(event);
}

void MoveableDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    // Example: dialog at (100,50), press at global (130,60) gives offset (30,10); a move to
    // (200,90) then places the dialog at (170,80).
    m_dragOffset = event->globalPos() - pos();
    QDialog::mousePressEvent(event);
}

void MoveableDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void MoveableDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace TERN_BASE_MODULE
