#include "stage/cellimages.h"

#include <QCache>

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

namespace WALLGRID {

void CellImage::draw(QPainter& painter) const
{
    for (const CellPiece& piece : pieces)
        painter.drawImage(piece.offset, piece.image);
}

qsizetype CellImage::sizeInBytes() const
{
    qsizetype bytes = 0;
    for (const CellPiece& piece : pieces)
        bytes += piece.image.sizeInBytes();
    return bytes;
}

namespace CellImages {

namespace {

QCache<QString, CellImage>& cache()
{
    // Bytes of image: backgrounds and numbers, the channel names of a full wall and each video
    // cell's whole opaque image, at two sizes (36 cells of about 270 x 150 pixels each).
    static QCache<QString, CellImage> images(48 << 20);
    return images;
}

// The painted bands of the image, in whole cell pixels: runs of rows with a painted pixel,
// split where a whole cell row is fully transparent, each as wide as its painted columns
// (leaving the rest out changes nothing where the image is drawn). Each line is looked at
// from both ends only as far as its first painted pixel: the images are mostly transparent
// and rebuilt for every new size of the wall.
QVector<QRect> paintedBands(const QImage& image, int pixelRatio)
{
    const auto painted = [](QRgb pixel) { return qAlpha(pixel) != 0; };
    const int width = image.width();
    QVector<QRect> bands;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* end = line + width;
        const auto* first = std::find_if(line, end, painted);
        if (first == end)
            continue;
        const auto last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), painted);
        const QRect row(QPoint(int(first - line) / pixelRatio, y / pixelRatio),
                        QPoint((int(last.base() - line) - 1) / pixelRatio, y / pixelRatio));
        if (!bands.isEmpty() && bands.last().bottom() >= row.top() - 1)
            bands.last() |= row;
        else
            bands.append(row);
    }
    return bands;
}

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// Cuts the image down to what was painted; an image painted all over is kept whole, without
// alpha, so that drawing it copies its pixels rather than blending them. Cuts are made only at
// whole device pixels per cell pixel, where they fall between cell pixels; else the whole
// image is one piece.
CellImage cut(QImage image, qreal pixelRatio)
{
    if (opaque(image) && image.reinterpretAsFormat(QImage::Format_RGB32)) // the same bytes, unshared
        return CellImage{{CellPiece{QPoint(0, 0), image}}};
    const int ratio = qRound(pixelRatio);
    if (ratio < 1 || !qFuzzyCompare(pixelRatio, qreal(ratio)))
        return CellImage{{CellPiece{QPoint(0, 0), image}}};
    CellImage made;
    for (const QRect& band : paintedBands(image, ratio)) {
        CellPiece piece{band.topLeft(), image.copy(QRect(band.topLeft() * ratio, band.size() * ratio))};
        piece.image.setDevicePixelRatio(pixelRatio);
        made.pieces.append(piece);
    }
    return made;
}

} // namespace

CellImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
               const std::function<void(QPainter&)>& paint)
{
    // Built in one pass: `what` can be long (all the names of a cell), and is read on every paint.
    const QString key = QStringLiteral("%1 %2x%3 %4 %5")
                            .arg(what, QString::number(cell.width()), QString::number(cell.height()),
                                 QString::number(pixelRatio), QString::number(cell.logicalDpiY()));
    if (const CellImage* found = cache().object(key))
        return *found;

    QImage whole(cell.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(pixelRatio);
    whole.setDotsPerMeterX(qRound(cell.logicalDpiX() / 0.0254)); // fonts sized as on the cell
    whole.setDotsPerMeterY(qRound(cell.logicalDpiY() / 0.0254));
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    paint(painter);
    painter.end();
    const CellImage made = cut(std::move(whole), pixelRatio);

    // An image larger than the whole cache is not kept; it is still right for this paint.
    cache().insert(key, new CellImage(made), int(qMin<qsizetype>(made.sizeInBytes(), INT_MAX)));
    return made;
}

void clear()
{
    cache().clear();
}

} // namespace CellImages
} // namespace WALLGRID
