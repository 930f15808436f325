/*
 * Lays out a rows x columns grid of video cells on a dark background, keeps one cell selected, and
 * sets how many split screens each cell shows. Cells are indexed in row-major order. They are
 * looked up by index or by number through the MatrixCellList helpers, and their numbers come from
 * setMatrixCellNumbers. Of the split methods, only splitSelectedCell also tells WallgridBusiness;
 * the other two change only what the cells display.
 */
#include "stage/adjustmatrixcellvideowt.h"

#include "stage/matrixcellforadjustvideo.h"
#include "stage/matrixcelllist.h"
#include "core/wallgridbusiness.h"

#include <QGridLayout>

namespace WALLGRID {

AdjustMatrixCellVideoWt::AdjustMatrixCellVideoWt(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(QStringLiteral("#001f3a")));
    setPalette(background);
}

void AdjustMatrixCellVideoWt::createMatrixCells(int rows, int columns)
{
    clearMatrixCells();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* cell = new MatrixCellForAdjustVideo(this);
            cell->setCellIndex(r * columns + c);
            cell->setCellSelected(false);
            connect(cell, &MatrixCell::signalMatrixCellClicked, this, &AdjustMatrixCellVideoWt::slotMatrixCellClicked);
            m_cells.append(cell);
        }
    }
    // The first cell starts selected, so a freshly built non-empty grid has a selection.
    if (!m_cells.isEmpty())
        slotMatrixCellClicked(0);
    relayoutMatrixCells(rows, columns);
}

void AdjustMatrixCellVideoWt::clearMatrixCells()
{
    for (MatrixCellForAdjustVideo* cell : qAsConst(m_cells)) {
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
}

void AdjustMatrixCellVideoWt::relayoutMatrixCells(int rows, int columns)
{
    // The product is computed in 64 bits, so rows * columns cannot overflow int before it is
    // compared with k.
    const qint64 positions = qint64(rows) * columns;
    if (rows <= 0 || columns <= 0 || m_cells.isEmpty())
        return;
    // A widget holds one layout at a time, and QGridLayout(this) would not replace an existing
    // one, so any layout still set is deleted first.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Equal stretch keeps every position its share, also one that has no cell.
    for (int r = 0; r < rows; ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    for (int k = 0; k < m_cells.size(); ++k) {
        MatrixCellForAdjustVideo* cell = m_cells.at(k);
        // Cells beyond rows x columns are kept but hidden: with 6 cells in a 2 x 2 grid, cells 4
        // and 5 are left unplaced.
        const bool placed = k < positions;
        if (placed)
            grid->addWidget(cell, k / columns, k % columns);
        // setVisible is called only when a cell's visibility actually has to change.
        if (cell->isHidden() == placed)
            cell->setVisible(placed);
    }
    // The layout places the cells once; they keep that geometry until the next call.
    grid->activate();
    grid->deleteLater();
}

void AdjustMatrixCellVideoWt::setMatrixCellNumbers(const QList<int>& numbers)
{
    MatrixCellList::setNumbers(m_cells, numbers);
}

MatrixCellForAdjustVideo* AdjustMatrixCellVideoWt::findMatrixCell(int cellIndex) const
{
    return MatrixCellList::findByIndex(m_cells, cellIndex);
}

MatrixCellForAdjustVideo* AdjustMatrixCellVideoWt::findMatrixCellByNumber(int cellNumber) const
{
    return MatrixCellList::findByNumber(m_cells, cellNumber);
}

int AdjustMatrixCellVideoWt::selectedCellNumber() const
{
    const MatrixCellForAdjustVideo* cell = findMatrixCell(m_selectedCellIndex);
    // The result is -1 when the selection names no cell.
    return cell ? cell->cellNumber() : -1;
}

void AdjustMatrixCellVideoWt::splitSelectedCell(int splitScreenCount)
{
    MatrixCellForAdjustVideo* cell = findMatrixCell(m_selectedCellIndex);
    // Only cells numbered 1 or higher are passed on to WallgridBusiness.
    if (!cell || cell->cellNumber() < 1)
        return;
    // The business layer is told first; then the cell shows the new count.
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance().splitScreen(cell->cellNumber(), splitScreenCount);
    cell->setSplitScreenCount(splitScreenCount);
}

void AdjustMatrixCellVideoWt::splitCellByNumber(int cellNumber, int splitScreenCount)
{
    // A number that matches no cell is ignored.
    if (MatrixCellForAdjustVideo* cell = findMatrixCellByNumber(cellNumber))
        cell->setSplitScreenCount(splitScreenCount);
}

void AdjustMatrixCellVideoWt::splitAllCells(int splitScreenCount)
{
    // Hidden, unplaced cells get the new count as well.
    for (MatrixCellForAdjustVideo* cell : qAsConst(m_cells))
        cell->setSplitScreenCount(splitScreenCount);
}

void AdjustMatrixCellVideoWt::slotMatrixCellClicked(int cellIndex)
{
    m_selectedCellIndex = cellIndex;
    MatrixCellList::selectOnly(m_cells, cellIndex);
}

} // namespace WALLGRID
