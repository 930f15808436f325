/*
 * A widget that fills itself with one colour under its style-sheet background; setColor stores the
 * parsed colour and schedules a repaint.
 */
#include "colouredwidget.h"

#include "stylebackground.h"

namespace TERN_BASE_MODULE {

ColouredWidget::ColouredWidget(QWidget* parent)
    : QWidget(parent)
{
}

void ColouredWidget::setColor(const QString& color)
{
    m_color = QColor(color);
    update();
}

void ColouredWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    paintColouredBackground(this, painter, m_color);
}

} // namespace TERN_BASE_MODULE
