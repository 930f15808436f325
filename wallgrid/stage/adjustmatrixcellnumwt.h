#pragma once

#include <QList>
#include <QWidget>

class QGridLayout;

namespace WALLGRID {

class MatrixCellForAdjustNum;

// The numbering grid, shown while the operator arranges the wall: rows x columns cells
// numbered 1 ... N in row-major order. Pressing a cell selects it; dragging its number onto
// another cell swaps the two numbers, so the numbers stay a permutation of 1 ... N. While
// the pointer is away from the pressed cell a floating copy of it follows the cursor.
class AdjustMatrixCellNumWt : public QWidget
{
    Q_OBJECT

public:
    explicit AdjustMatrixCellNumWt(QWidget* parent = nullptr);

    void createMatrixCells(int rows, int columns);
    void clearMatrixCells();
    void getRowColumnCount(int& rows, int& columns) const;

    QList<int> matrixCellNumbers() const;
    // A list whose size is not the number of cells is ignored.
    void setMatrixCellNumbers(const QList<int>& numbers);

    // The index of the cell whose geometry holds pos (grid coordinates), -1 for none.
    int matrixCellIndexAt(const QPoint& pos) const;
    MatrixCellForAdjustNum* findMatrixCell(int cellIndex) const;

    int selectedCellIndex() const { return m_selectedCellIndex; }
    // The floating copy shown while a number is dragged.
    MatrixCellForAdjustNum* dragCell() const { return m_dragCell; }

public slots:
    void slotMatrixCellClicked(int cellIndex);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showDragCellAt(const QPoint& globalPos, const MatrixCellForAdjustNum& source);
    void dropOn(int targetIndex);

    int m_selectedCellIndex = -1;
    bool m_isDragging = false;
    MatrixCellForAdjustNum* m_dragCell;
    QList<MatrixCellForAdjustNum*> m_cells; // row-major; list position == cellIndex
    QGridLayout* m_layout;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace WALLGRID
