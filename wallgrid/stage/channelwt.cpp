#include "stage/channelwt.h"

#include <QPainter>

namespace WALLGRID {

namespace {

constexpr int kTextMargin = 2;

// The name cut to `available` pixels with an ellipsis. Measured a character at a time and
// only as far as it fits: a long name in a small window costs a few characters, not the
// whole name (eliding through QFontMetrics shapes all of it, for every new width).
QString elided(const QString& name, const QFontMetrics& metrics, int available)
{
    const QString ellipsis(QChar(0x2026));
    const int room = available - metrics.horizontalAdvance(ellipsis);
    int width = 0;
    int fitting = 0; // characters that fit beside the ellipsis
    for (int i = 0; i < name.size(); ++i) {
        width += metrics.horizontalAdvance(name.at(i));
        if (width <= room)
            fitting = i + 1;
        if (width > available)
            break;
    }
    if (width <= available)
        return name; // all of it fits

    if (fitting > 0 && name.at(fitting - 1).isHighSurrogate())
        --fitting; // never half a character
    return name.left(fitting) + ellipsis;
}

} // namespace

ChannelWt::ChannelWt(QWidget* parent)
    : QWidget(parent)
{
}

void ChannelWt::setChannelName(const QString& name)
{
    if (name == m_channelName)
        return;
    m_channelName = name;
    setToolTip(name);
    parentWidget()->update(geometry());
}

QFont ChannelWt::nameFont(const QFont& base, int windowHeight)
{
    QFont font = base;
    font.setPixelSize(qBound(8, windowHeight / 4, 13));
    return font;
}

QString ChannelWt::shownText(const QFont& font) const
{
    return elided(m_channelName, QFontMetrics(font), qMax(0, width() - 2 * kTextMargin));
}

void ChannelWt::paintName(QPainter& painter) const
{
    if (m_channelName.isEmpty())
        return;
    painter.drawText(geometry(), Qt::AlignCenter | Qt::TextSingleLine,
                     elided(m_channelName, painter.fontMetrics(), qMax(0, width() - 2 * kTextMargin)));
}

} // namespace WALLGRID
