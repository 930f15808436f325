#include "matrixcell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace WALLGRID {

MatrixCell::MatrixCell(QWidget* parent)
    : MatrixCell(parent, "matrixCell")
{
}

MatrixCell::MatrixCell(QWidget* parent, const char* lookProperty)
    : QWidget(parent)
{
    setProperty(lookProperty, true);
    MatrixCell::setCellSelected(false);
}

void MatrixCell::setCellNumber(int cellNumber)
{
    m_cellNumber = cellNumber;
    update();
}

void MatrixCell::setCellSelected(bool selected)
{
    m_selected = selected;
    setProperty("selectedCell", selected);
    // A changed property takes effect only once the style sheet is applied afresh.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void MatrixCell::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit signalMatrixCellClicked(m_cellIndex);
}

void MatrixCell::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QWidget::paintEvent(event);
}

void MatrixCell::paintCellNumber(QPainter& painter, const QColor& color, bool italic) const
{
    if (m_cellNumber <= 0)
        return;
    const int side = height() < width() ? height() : width();
    const int pointSize = int(side * 0.4);
    if (pointSize < 1)
        return; // too small to carry a number, and QFont refuses a size of 0
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setItalic(italic);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, QString::number(m_cellNumber));
}

} // namespace WALLGRID
