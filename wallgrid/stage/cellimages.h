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
// `what` names an image for cells of one size, pixel ratio and resolution; paint draws it over
// the whole cell, in cell coordinates. An image with every pixel opaque is kept without alpha,
// so that drawing it is a copy. A kept image holds the very pixels that painting straight
// onto the cell gives.
namespace CellImages {

// The image, painted over transparency when missing.
QImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
            const std::function<void(QPainter&)>& paint);

// Draws the image, painted over `under` (an image of the cell's size). It is kept from the
// second time it is drawn; the first time, under and paint go straight onto the painter: a
// size the grid only passes through (a window dragged larger) costs no image, and does not
// push out the images of the sizes that stay.
void draw(QPainter& painter, const QWidget& cell, const QString& what,
          const std::function<void(QPainter&)>& paint, const QImage& under);

// Drops every image: for a change of style, after which the same names look different.
void clear();

} // namespace CellImages
} // namespace WALLGRID
