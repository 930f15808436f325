#pragma once

#include <QColor>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace TERN_BASE_MODULE {

// Fills the widget with its colour (when valid), then paints its style-sheet background.
inline void paintColouredBackground(QWidget* widget, QPainter& painter, const QColor& colour)
{
    if (colour.isValid())
        painter.fillRect(widget->rect(), colour);
    QStyleOption option;
    option.initFrom(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

} // namespace TERN_BASE_MODULE
