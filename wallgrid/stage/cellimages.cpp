#include "stage/cellimages.h"

#include <QCache>

#include <climits>

namespace WALLGRID {
namespace CellImages {

namespace {

QCache<QString, CellImage>& cache()
{
    static QCache<QString, CellImage> images(16 << 20); // bytes of image
    return images;
}

} // namespace

CellImage find(const QWidget& cell, qreal pixelRatio, const QString& what, const std::function<QRect()>& area,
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

    const QRect rect = area() & cell.rect();
    CellImage made{rect.topLeft(), QImage(rect.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied)};
    made.image.setDevicePixelRatio(pixelRatio);
    made.image.setDotsPerMeterX(qRound(cell.logicalDpiX() / 0.0254)); // fonts sized as on the cell
    made.image.setDotsPerMeterY(qRound(cell.logicalDpiY() / 0.0254));
    made.image.fill(Qt::transparent);
    QPainter painter(&made.image);
    painter.translate(-rect.topLeft());
    paint(painter);
    painter.end();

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
