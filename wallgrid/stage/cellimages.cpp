#include "stage/cellimages.h"

#include <QCache>
#include <QVector>

#include <algorithm>
#include <climits>
#include <cstring>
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

bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// Images painted but not kept are painted here, into buffers used again and again: a fresh
// cell-sized image costs the system a page fault per page at first touch, more than copying
// the background into it.
QImage& scratch(const QSize& size, QImage::Format format)
{
    static QVector<QImage> images;
    for (QImage& image : images) {
        if (image.isDetached() && image.size() == size && image.format() == format)
            return image;
    }
    // A buffer still shared (what was painted into it not yet drawn) is not touched; a spare
    // one of another size or format is replaced.
    const auto spare = std::find_if(images.begin(), images.end(), [](const QImage& image) { return image.isDetached(); });
    QImage& image = spare != images.end() ? *spare : (images.append(QImage()), images.last());
    image = QImage(size, format);
    return image;
}

// What paint draws over the cell, on a copy of `under` when it is the cell's size; into a
// buffer of its own when it is to be kept, else into a scratch buffer.
QImage painted(const QWidget& cell, qreal pixelRatio, const std::function<void(QPainter&)>& paint,
               const QImage& under, bool kept)
{
    const QSize size = cell.size() * pixelRatio;
    const bool onUnder = under.size() == size;
    const QImage::Format format = onUnder ? under.format() : QImage::Format_ARGB32_Premultiplied;
    QImage own;
    QImage& image = kept ? (own = QImage(size, format)) : scratch(size, format);
    image.setDevicePixelRatio(pixelRatio);
    image.setDotsPerMeterX(qRound(cell.logicalDpiX() / 0.0254)); // fonts sized as on the cell
    image.setDotsPerMeterY(qRound(cell.logicalDpiY() / 0.0254));
    if (onUnder)
        std::memcpy(image.bits(), under.constBits(), size_t(under.sizeInBytes()));
    else
        image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    if (kept && image.hasAlphaChannel() && opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32); // the same bytes: drawn as a copy
    return image;
}

// Whether an image missing from the cache is seen for the second time (by a hash of its
// key), and so worth keeping: a size the grid passes through while the window is dragged
// larger is painted once, and keeping it would push out the images of the sizes that stay.
bool seenBefore(const QString& key)
{
    static std::unordered_set<uint> seen;
    if (seen.erase(qHash(key)) > 0)
        return true;
    if (seen.size() >= 4096)
        seen.clear(); // bounded; a key forgotten is only painted once more
    seen.insert(qHash(key));
    return false;
}

} // namespace

QImage find(const QWidget& cell, qreal pixelRatio, const QString& what,
            const std::function<void(QPainter&)>& paint, const QImage& under)
{
    // Built in one pass: `what` can be long (all the names of a cell), and is read on every paint.
    const QString key = QStringLiteral("%1 %2x%3 %4 %5")
                            .arg(what, QString::number(cell.width()), QString::number(cell.height()),
                                 QString::number(pixelRatio), QString::number(cell.logicalDpiY()));
    if (const QImage* found = cache().object(key))
        return *found;

    const bool kept = seenBefore(key);
    const QImage made = painted(cell, pixelRatio, paint, under, kept);
    // An image larger than the whole cache is not kept; it is still right for this paint.
    if (kept)
        cache().insert(key, new QImage(made), int(qMin<qsizetype>(made.sizeInBytes(), INT_MAX)));
    return made;
}

void clear()
{
    cache().clear();
}

} // namespace CellImages
} // namespace WALLGRID
