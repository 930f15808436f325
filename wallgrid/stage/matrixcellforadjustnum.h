#pragma once

#include "stage/matrixcell.h"

namespace WALLGRID {

// The cell of the numbering grid: its screen number in white.
class MatrixCellForAdjustNum : public MatrixCell
{
    Q_OBJECT

public:
    using MatrixCell::MatrixCell;

protected:
    QString coverKey() const override;
    void paintCover(QPainter& painter) const override;
};

} // namespace WALLGRID
