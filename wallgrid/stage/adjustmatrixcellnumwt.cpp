/*
 * Builds a rows x columns grid of numbered cells and lets the operator swap the numbers of two
 * cells by dragging. A cell's click signal starts a drag: it records the selected index and sets
 * m_isDragging. mouseMoveEvent shows the floating m_dragCell at the cursor while the pointer is
 * away from that cell. mouseReleaseEvent ends the drag and passes the cell under the pointer to
 * dropOn, which swaps the two numbers and moves the selection to the target. Cells are looked up
 * and selected through the MatrixCellList helpers, with the list position equal to cellIndex.
 */
#include "stage/adjustmatrixcellnumwt.h"

#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcelllist.h"

#include <QGridLayout>
#include <QMouseEvent>

namespace WALLGRID {

AdjustMatrixCellNumWt::AdjustMatrixCellNumWt(QWidget* parent)
    : QWidget(parent)
    , m_dragCell(new MatrixCellForAdjustNum(this))
    , m_layout(new QGridLayout(this))
{
    // As a frameless tool window the copy floats on its own, so it is positioned in global screen
    // coordinates.
    m_dragCell->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_dragCell->hide();
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // The spacing between the cells shows as white lines.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
}

void AdjustMatrixCellNumWt::createMatrixCells(int rows, int columns)
{
    // The old cells are removed first, so repeated calls do not stack grids on top of each other.
    clearMatrixCells();
    m_rows = rows;
    m_columns = columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* cell = new MatrixCellForAdjustNum(this);
            // Indexes are row-major: with 3 columns, row 1, column 2 gets index 5 and number 6.
            const int k = r * columns + c;
            cell->setCellIndex(k);
            cell->setCellNumber(k + 1);
            connect(cell, &MatrixCell::signalMatrixCellClicked, this, &AdjustMatrixCellNumWt::slotMatrixCellClicked);
            m_cells.append(cell);
            m_layout->addWidget(cell, r, c);
        }
    }
}

void AdjustMatrixCellNumWt::clearMatrixCells()
{
    for (MatrixCellForAdjustNum* cell : qAsConst(m_cells)) {
        cell->hide();
        m_layout->removeWidget(cell);
        // deleteLater defers the deletion to the event loop; hiding the cell and taking it out of
        // the layout clear it from the grid at once.
        cell->deleteLater();
    }
    m_cells.clear();
    // m_selectedCellIndex is not reset here, so after createMatrixCells it may name a cell of the
    // new grid.
    m_rows = 0;
    m_columns = 0;
}

void AdjustMatrixCellNumWt::getRowColumnCount(int& rows, int& columns) const
{
    rows = m_rows;
    columns = m_columns;
}

QList<int> AdjustMatrixCellNumWt::matrixCellNumbers() const
{
    QList<int> numbers;
    // The numbers come out in list order, so position k holds the number of the cell at row k /
    // columns, column k % columns.
    for (const MatrixCellForAdjustNum* cell : m_cells)
        numbers.append(cell->cellNumber());
    return numbers;
}

void AdjustMatrixCellNumWt::setMatrixCellNumbers(const QList<int>& numbers)
{
    MatrixCellList::setNumbers(m_cells, numbers);
}

int AdjustMatrixCellNumWt::matrixCellIndexAt(const QPoint& pos) const
{
    for (const MatrixCellForAdjustNum* cell : m_cells) {
        // geometry() is in this widget's coordinates, so pos must be too; a point on the one-pixel
        // spacing between cells matches no cell and gives -1.
        if (cell->geometry().contains(pos))
            return cell->cellIndex();
    }
    return -1;
}

MatrixCellForAdjustNum* AdjustMatrixCellNumWt::findMatrixCell(int cellIndex) const
{
    return MatrixCellList::findByIndex(m_cells, cellIndex);
}

void AdjustMatrixCellNumWt::slotMatrixCellClicked(int cellIndex)
{
    m_selectedCellIndex = cellIndex;
    m_isDragging = true;
    // A click both selects the cell and arms dragging; only a release or a drop clears
    // m_isDragging.
    MatrixCellList::selectOnly(m_cells, cellIndex);
}

void AdjustMatrixCellNumWt::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging)
        return;
    // The closed-hand cursor appears on the first move after a press, not on the press itself.
    setCursor(Qt::ClosedHandCursor);
    const MatrixCellForAdjustNum* source = findMatrixCell(m_selectedCellIndex);
    if (!source)
        return;
    // Over the pressed cell the copy is hidden, so pressing without moving away shows no copy.
    if (matrixCellIndexAt(event->pos()) == m_selectedCellIndex)
        m_dragCell->hide();
    else
        showDragCellAt(event->globalPos(), *source);
    QWidget::mouseMoveEvent(event);
}

void AdjustMatrixCellNumWt::showDragCellAt(const QPoint& globalPos, const MatrixCellForAdjustNum& source)
{
    // The copy is centred on the cursor: for a 100 x 60 cell with the cursor at (500, 300), its
    // top-left corner goes to (450, 270).
    m_dragCell->move(int(globalPos.x() - source.width() * 0.5), int(globalPos.y() - source.height() * 0.5));
    // Only the first show after a hide sets the number, size and opacity; later moves only
    // reposition the copy.
    if (!m_dragCell->isHidden())
        return;
    m_dragCell->setCellSelected(true);
    m_dragCell->setCellNumber(source.cellNumber());
    m_dragCell->setFixedSize(source.size());
    m_dragCell->setWindowOpacity(0.8);
    m_dragCell->show();
}

void AdjustMatrixCellNumWt::mouseReleaseEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    // The flag is read before it is cleared, so the drop below can tell whether this release ended
    // a drag.
    const bool wasDragging = m_isDragging;
    m_isDragging = false;
    m_dragCell->hide();
    // Only a release that ends a drag from a cell drops: a press that started between the
    // cells selected nothing new and must not swap the earlier selection.
    if (wasDragging)
        dropOn(matrixCellIndexAt(event->pos()));
}

void AdjustMatrixCellNumWt::dropOn(int targetIndex)
{
    // A drop outside every cell, a drop without a selection, or a drop back on the source changes
    // nothing.
    if (targetIndex == -1 || m_selectedCellIndex == -1 || targetIndex == m_selectedCellIndex)
        return;
    MatrixCellForAdjustNum* source = findMatrixCell(m_selectedCellIndex);
    MatrixCellForAdjustNum* target = findMatrixCell(targetIndex);
    if (!source || !target)
        return;
    // Swapping keeps the numbers a permutation: cells numbered 2 and 7 become 7 and 2.
    const int sourceNumber = source->cellNumber();
    source->setCellNumber(target->cellNumber());
    target->setCellNumber(sourceNumber);
    // The selection follows the moved number to the target cell.
    slotMatrixCellClicked(targetIndex);
    m_isDragging = false; // selected as if pressed, but the button is already up
}

} // namespace WALLGRID
