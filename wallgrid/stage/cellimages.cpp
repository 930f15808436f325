#include "stage/cellimages.h"

#include <QCache>

#include <climits>

namespace WALLGRID {
namespace CellImages {

namespace {

QCache<QString, CellImage>& cache()
{
    // Bytes of image: backgrounds and numbers, and the channel names of a full wall at two
    // sizes (36 cells of about 270 x 150 pixels each).
    static QCache<QString, CellImage> images(48 << 20);
    return images;
}

// The smallest rectangle, in whole cell pixels, outside which the image is fully transparent
// (so leaving those pixels out changes nothing where the image is drawn).
QRect paintedArea(const QImage& image, int pixelRatio)
{
    int top = image.height();
    int bottom = -1;
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            top = qMin(top, y);
            bottom = y;
            left = qMin(left, x);
            right = qMax(right, x);
        }
    }
    if (bottom < 0)
        return QRect();
    return QRect(QPoint(left / pixelRatio, top / pixelRatio), QPoint(right / pixelRatio, bottom / pixelRatio));
}

// Cuts the image down to what was painted. Only at whole device pixels per cell pixel, where
// the cut falls between cell pixels.
void trim(CellImage& made, qreal pixelRatio)
{
    const int ratio = qRound(pixelRatio);
    if (ratio < 1 || !qFuzzyCompare(pixelRatio, qreal(ratio)))
        return;
    const QRect painted = paintedArea(made.image, ratio);
    // copy() of an empty rectangle would give the whole image.
    made.image = painted.isEmpty() ? QImage() : made.image.copy(QRect(painted.topLeft() * ratio, painted.size() * ratio));
    made.image.setDevicePixelRatio(pixelRatio);
    made.offset += painted.topLeft();
}

} // namespace

CellImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
               const std::function<void(QPainter&)>& paint)
{
    const QString key = QStringLiteral("%1 %2x%3 %4 %5")
                            .arg(what)
                            .arg(cell.width())
                            .arg(cell.height())
                            .arg(pixelRatio)
                            .arg(cell.logicalDpiY());
    if (const CellImage* found = cache().object(key))
        return *found;

    CellImage made{QPoint(0, 0), QImage(cell.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied)};
    made.image.setDevicePixelRatio(pixelRatio);
    made.image.setDotsPerMeterX(qRound(cell.logicalDpiX() / 0.0254)); // fonts sized as on the cell
    made.image.setDotsPerMeterY(qRound(cell.logicalDpiY() / 0.0254));
    made.image.fill(Qt::transparent);
    QPainter painter(&made.image);
    paint(painter);
    painter.end();
    trim(made, pixelRatio);

    // An image larger than the whole cache is not kept; it is still right for this paint.
    cache().insert(key, new CellImage(made), int(qMin<qsizetype>(made.image.sizeInBytes(), INT_MAX)));
    return made;
}

void clear()
{
    cache().clear();
}

} // namespace CellImages
} // namespace WALLGRID
