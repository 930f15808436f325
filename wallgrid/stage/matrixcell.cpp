#include "stage/matrixcell.h"

#include "stage/cellimages.h"
#include "widgets/stylebackground.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace WALLGRID {

namespace {

// All that the style sheet can choose a cell's look by: the style (one for each style sheet in
// force), the cell's parent (rules for its ancestors), its class, name, properties and state.
QString lookKey(const QWidget& cell, QStyle::State state)
{
    QString key = QStringLiteral("look %1 %2 %3 %4 %5")
                      .arg(quintptr(cell.style()), 0, 16)
                      .arg(quintptr(cell.parentWidget()), 0, 16)
                      .arg(QLatin1String(cell.metaObject()->className()), cell.objectName())
                      .arg(int(state));
    for (const QByteArray& name : cell.dynamicPropertyNames())
        key += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + cell.property(name).toString();
    return key;
}

} // namespace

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

void MatrixCell::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        CellImages::clear(); // the looks kept were drawn by the style before
    QWidget::changeEvent(event);
}

void MatrixCell::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    const qreal pixelRatio = painter.device()->devicePixelRatioF();
    const QString look = lookKey(*this, option.state);
    // The background is shared by all cells of a look; a cover is drawn over it.
    const QImage background = CellImages::find(*this, pixelRatio, look, [this](QPainter& imagePainter) {
        paintStyleBackground(this, imagePainter);
    });
    const QString cover = coverKey();
    if (cover.isEmpty())
        painter.drawImage(QPointF(0, 0), background);
    else
        CellImages::draw(painter, *this, look + cover, [this](QPainter& coverPainter) { paintCover(coverPainter); },
                         background);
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
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_cellNumber));
}

} // namespace WALLGRID
