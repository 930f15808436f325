#include "widgets/moveabledialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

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
    m_dragOffset = m_mousePos - m_windowPos;
}

void MoveableDialog::slotMouseRelease()
{
    m_dragging = false;
}

void MoveableDialog::slotMouseMove(const QPoint& mouseGlobePos)
{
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
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

} // namespace WALLGRID
