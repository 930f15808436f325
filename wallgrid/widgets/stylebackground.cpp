/*
 * Draws a widget's style-sheet background through its style's PE_Widget primitive, using options
 * taken from the widget.
 */
#include "widgets/stylebackground.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace WALLGRID {

void paintStyleBackground(const QWidget* widget, QPainter& painter)
{
    QStyleOption option;
    option.initFrom(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

} // namespace WALLGRID
