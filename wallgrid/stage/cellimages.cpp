#include "stage/cellimages.h"

#include <QCache>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace WALLGRID {
namespace CellImages {

namespace {

QCache<QString, QImage>& cache()
{
    // Bytes of image: the backgrounds, and each cell's whole image with its number, lines and
    // names, at two sizes of a full wall (36 cells of about 270 x 150 pixels each).
    static QCache<QString, QImage> images(48 << 20);
    return images;
}

QString keyOf(const QWidget& cell, qreal pixelRatio, const QString& what)
{
    // Built in one pass: `what` can be long (all the names of a cell), and is read on every paint.
    return QStringLiteral("%1 %2x%3 %4 %5")
        .arg(what, QString::number(cell.width()), QString::number(cell.height()), QString::number(pixelRatio),
             QString::number(cell.logicalDpiY()));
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

// What paint draws over the cell, onto a copy of `under` when that is the cell's size. Painting
// onto an image without alpha keeps it so without looking at its pixels.
QImage painted(const QWidget& cell, qreal pixelRatio, const std::function<void(QPainter&)>& paint,
               const QImage& under)
{
    const QSize size = cell.size() * pixelRatio;
    const bool onUnder = under.size() == size;
    QImage image = onUnder ? under.copy() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.setDotsPerMeterX(qRound(cell.logicalDpiX() / 0.0254)); // fonts sized as on the cell
    image.setDotsPerMeterY(qRound(cell.logicalDpiY() / 0.0254));
    if (!onUnder)
        image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    if (image.hasAlphaChannel() && opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32); // the same bytes: drawn as a copy
    return image;
}

QImage kept(const QString& key, const QImage& image)
{
    // An image larger than the whole cache is not kept; it is still right for this paint.
    cache().insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
    return image;
}

// Whether a key missing from the cache was asked for before (by its hash; a rare collision
// only keeps an image early).
bool seenBefore(const QString& key)
{
    static std::unordered_set<uint> seen;
    const uint hash = qHash(key);
    if (seen.erase(hash) > 0)
        return true;
    if (seen.size() >= 4096)
        seen.clear(); // bounded; a key forgotten is only painted straight once more
    seen.insert(hash);
    return false;
}

} // namespace

QImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
            const std::function<void(QPainter&)>& paint)
{
    const QString key = keyOf(cell, pixelRatio, what);
    if (const QImage* found = cache().object(key))
        return *found;
    return kept(key, painted(cell, pixelRatio, paint, QImage()));
}

void draw(QPainter& painter, const QWidget& cell, const QString& what,
          const std::function<void(QPainter&)>& paint, const QImage& under)
{
    const qreal pixelRatio = painter.device()->devicePixelRatioF();
    const QString key = keyOf(cell, pixelRatio, what);
    if (const QImage* found = cache().object(key)) {
        painter.drawImage(QPointF(0, 0), *found);
    } else if (seenBefore(key)) {
        painter.drawImage(QPointF(0, 0), kept(key, painted(cell, pixelRatio, paint, under)));
    } else {
        painter.drawImage(QPointF(0, 0), under);
        painter.save();
        paint(painter);
        painter.restore();
    }
}

void clear()
{
    cache().clear();
}

} // namespace CellImages
} // namespace WALLGRID
