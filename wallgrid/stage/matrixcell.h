#pragma once

#include <QWidget>

class QColor;
class QPainter;

namespace WALLGRID {

// One physical screen of the video wall as a grid shows it: its 0-based row-major position
// (cellIndex), the 1-based screen number it shows (cellNumber, -1 for none) and whether it
// is selected. A press is reported with the cell's index and consumed; move and release
// events are left to the grid that holds the cell, which drags with them.
//
// The look comes from the style sheet: the cell carries a boolean property naming its kind
// ("matrixCell" here) and "selectedCell" while selected.
class MatrixCell : public QWidget
{
    Q_OBJECT

public:
    explicit MatrixCell(QWidget* parent = nullptr);

    int cellIndex() const { return m_cellIndex; }
    void setCellIndex(int cellIndex) { m_cellIndex = cellIndex; }
    int cellNumber() const { return m_cellNumber; }
    bool isCellSelected() const { return m_selected; }

public slots:
    virtual void setCellNumber(int cellNumber);
    virtual void setCellSelected(bool selected);

signals:
    void signalMatrixCellClicked(int cellIndex);

protected:
    // For subclasses with a look of their own: lookProperty names it in the style sheet.
    MatrixCell(QWidget* parent, const char* lookProperty);

    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Draws cellNumber centred, in Arial sized after the cell's shorter side; nothing for
    // numbers below 1. Slow (Qt fills the outlines of glyphs this large on every draw): meant
    // for paintCover, whose pixels are kept.
    void paintCellNumber(QPainter& painter, const QColor& color, bool italic) const;

    // What a subclass paints over the style's background that stays the same as long as
    // coverKey does (with the cell's look and size): kept with the background as one image
    // (CellImages::draw), so that a repaint of an opaque cell copies its pixels instead of
    // painting layers. The key must name everything paintCover draws.
    virtual QString coverKey() const { return {}; }
    virtual void paintCover(QPainter&) const {}

private:
    int m_cellIndex = -1;
    int m_cellNumber = -1;
    bool m_selected = false;
};

} // namespace WALLGRID
