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
    void paintEvent(QPaintEvent* event) override;
};

} // namespace WALLGRID
