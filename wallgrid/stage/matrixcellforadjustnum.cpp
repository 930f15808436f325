/*
 * Supplies the numbering grid's cover, the screen number in white, cached under a key naming that
 * number.
 */
#include "stage/matrixcellforadjustnum.h"

#include <QColor>

namespace WALLGRID {

QString MatrixCellForAdjustNum::coverKey() const
{
    return QStringLiteral("\nnumber %1").arg(cellNumber());
}

void MatrixCellForAdjustNum::paintCover(QPainter& painter) const
{
    paintCellNumber(painter, Qt::white, false);
}

} // namespace WALLGRID
