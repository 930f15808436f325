#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

namespace WALLGRID {

// Pixels that a cell paints, and where in the cell they go.
struct CellPiece
{
    QPoint offset;
    QImage image;
};

// What a cell paints of one look: pieces with nothing painted between them, so that drawing it
// blends only the painted rows (the names of a split screen leave most of each window empty).
struct CellImage
{
    QVector<CellPiece> pieces;

    void draw(QPainter& painter) const;
    qsizetype sizeInBytes() const;
};

// Images of the parts of a cell that are slow to paint and look the same in every cell of one
// look and size, shared by all cells. The style sheet fills the vertical lines of a border as
// thick-line rasterisations, and Qt does not cache glyphs above 64 pixels but fills their
// outlines on every paint; a wall of cells repaints both many times over.
namespace CellImages {

// The image that `what` names for cells of this one's size, pixel ratio and resolution. When
// missing, paint draws it over the whole cell (in cell coordinates), so nothing it draws is cut
// off whatever the font's glyphs reach; the image kept is then cut down to the bands of rows
// painted, each trimmed to its painted columns, or kept whole without alpha where every
// pixel is opaque, so that drawing it is a copy.
// It holds the very pixels that painting straight onto the cell gives.
CellImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
               const std::function<void(QPainter&)>& paint);

// Drops every image: for a change of style, after which the same names look different.
void clear();

} // namespace CellImages
} // namespace WALLGRID
