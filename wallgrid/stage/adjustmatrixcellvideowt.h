#pragma once

#include <QList>
#include <QWidget>

namespace WALLGRID {

class MatrixCellForAdjustVideo;

// The video grid of normal work: rows x columns cells, each showing the number of the
// screen at that position and split into video windows. The operator selects a cell and
// splits it; the split of the selected cell is told to the matrix server.
//
// The grid does not follow its own resizes: relayoutMatrixCells places the cells once and
// the owner calls it again whenever the grid's size changes.
class AdjustMatrixCellVideoWt : public QWidget
{
    Q_OBJECT

public:
    explicit AdjustMatrixCellVideoWt(QWidget* parent = nullptr);

    // Rebuilds the grid with cells that carry no number and no split yet, and selects the
    // first cell.
    void createMatrixCells(int rows, int columns);
    void clearMatrixCells();
    // Places cell r * columns + c at row r, column c. A position without a cell stays
    // empty; a cell beyond rows x columns has no place and is hidden until a later call
    // gives it one.
    void relayoutMatrixCells(int rows, int columns);

    // A list whose size is not the number of cells is ignored.
    void setMatrixCellNumbers(const QList<int>& numbers);
    MatrixCellForAdjustVideo* findMatrixCell(int cellIndex) const;
    MatrixCellForAdjustVideo* findMatrixCellByNumber(int cellNumber) const;
    QList<MatrixCellForAdjustVideo*> matrixCells() const { return m_cells; }

    int selectedCellIndex() const { return m_selectedCellIndex; }
    // The screen number of the selected cell, -1 when none is selected.
    int selectedCellNumber() const;

    // Splits the selected cell and tells the matrix server. A cell without a screen number
    // is left alone: the server knows no such screen.
    void splitSelectedCell(int splitScreenCount);
    // These two only show what the server reported; nothing is sent.
    void splitCellByNumber(int cellNumber, int splitScreenCount);
    void splitAllCells(int splitScreenCount);

public slots:
    void slotMatrixCellClicked(int cellIndex);

private:
    QList<MatrixCellForAdjustVideo*> m_cells; // row-major; list position == cellIndex
    int m_selectedCellIndex = -1;
};

} // namespace WALLGRID
