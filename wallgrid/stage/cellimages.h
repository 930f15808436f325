#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>

namespace WALLGRID {

// Images of what cells paint that is slow to paint and stays the same for one look and size:
// the style's background, shared by all cells of a look, and each cell's own image over it.
// The style sheet fills the vertical lines of a border as thick-line rasterisations, and Qt
// does not cache glyphs above 64 pixels but fills their outlines on every paint; a wall of
// cells repaints both many times over.
namespace CellImages {

// The image that `what` names for cells of this one's size, pixel ratio and resolution. When
// missing, paint draws it over the whole cell (in cell coordinates), onto a copy of `under`
// (an image of the same cell size, or none: transparency). An image with every pixel opaque is
// kept without alpha, so that drawing it is a copy; painting onto a copy of such an `under`
// keeps it so without looking at its pixels.
// An image is kept from the second time it is asked for: sizes the grid only passes through
// (a window dragged larger) are painted once and do not push out the ones that stay.
// It holds the very pixels that painting straight onto the cell gives.
QImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
            const std::function<void(QPainter&)>& paint, const QImage& under = QImage());

// Drops every image: for a change of style, after which the same names look different.
void clear();

} // namespace CellImages
} // namespace WALLGRID
