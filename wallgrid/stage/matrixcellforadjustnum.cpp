#include "stage/matrixcellforadjustnum.h"

#include <QPainter>

namespace WALLGRID {

void MatrixCellForAdjustNum::paintEvent(QPaintEvent* event)
{
    MatrixCell::paintEvent(event);
    QPainter painter(this);
    paintCellNumber(painter, Qt::white, false);
}

} // namespace WALLGRID
