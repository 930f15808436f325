#pragma once

#include "stage/matrixcell.h"

#include <QList>

namespace WALLGRID {

// What both grids do with their row-major list of cells.
namespace MatrixCellList {

// The first cell with that index, null when none has it.
template <typename Cell>
Cell* findByIndex(const QList<Cell*>& cells, int cellIndex)
{
    for (Cell* cell : cells) {
        if (cell->cellIndex() == cellIndex)
            return cell;
    }
    return nullptr;
}

// The first cell showing that screen number, null when none does.
template <typename Cell>
Cell* findByNumber(const QList<Cell*>& cells, int cellNumber)
{
    for (Cell* cell : cells) {
        if (cell->cellNumber() == cellNumber)
            return cell;
    }
    return nullptr;
}

// Cell i gets numbers[i]; a list of another length changes nothing.
template <typename Cell>
void setNumbers(const QList<Cell*>& cells, const QList<int>& numbers)
{
    if (numbers.size() != cells.size())
        return;
    for (int i = 0; i < numbers.size(); ++i)
        cells.at(i)->setCellNumber(numbers.at(i));
}

// Only the cell with that index is selected.
template <typename Cell>
void selectOnly(const QList<Cell*>& cells, int cellIndex)
{
    for (Cell* cell : cells)
        cell->setCellSelected(cell->cellIndex() == cellIndex);
}

} // namespace MatrixCellList
} // namespace WALLGRID
