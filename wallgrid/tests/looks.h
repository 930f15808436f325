#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cmath>

// Measures of what the operator sees on rendered pixels.

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white), by their
// relative luminance as the web's accessibility guidelines define it.
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// How far the strongest ink within the rectangle stands out from its most common colour
// (the background there).
inline double inkContrast(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double strongest = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        strongest = qMax(strongest, contrastRatio(QColor(background), QColor(it.key())));
    return strongest;
}

// The widget as it shows in its window: the window's pixels where the widget lies, so that
// a transparent widget shows what is behind it.
inline QImage shownPixels(QWidget* widget)
{
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

// The mean difference of two same-sized images, per pixel the largest of its colour
// channels' differences (0 to 255). Grey levels alone would miss a blue turned grey.
inline double meanColourDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += qMax(std::abs(qRed(p) - qRed(q)), qMax(std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))));
        }
    }
    return sum / (a.width() * a.height());
}
