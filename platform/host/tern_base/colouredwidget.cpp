#include "colouredwidget.h"

#include <QPainter>
#include <QStyleOption>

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
    if (m_color.isValid())
        painter.fillRect(rect(), m_color);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace TERN_BASE_MODULE
