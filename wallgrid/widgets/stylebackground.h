#pragma once

class QPainter;
class QWidget;

namespace WALLGRID {

// Paints the widget's style-sheet background (its background, border and image rules) with
// the painter: what a plain QWidget subclass must do in its paintEvent for those rules to
// apply to it.
void paintStyleBackground(const QWidget* widget, QPainter& painter);

} // namespace WALLGRID
