#include "stage/channelwt.h"

#include <QCache>
#include <QPainter>
#include <QStaticText>

namespace WALLGRID {

namespace {

constexpr int kTextMargin = 2;

// The name cut to `available` pixels with an ellipsis. Measured a character at a time and
// only as far as it fits: a long name in a small window costs a few characters, not the
// whole name (eliding through QFontMetrics shapes all of it, for every new width).
QString elided(const QString& name, NameFont& font, int available)
{
    const QChar ellipsis(0x2026);
    const int room = available - font.advance(ellipsis);
    int width = 0;
    int fitting = 0; // characters that fit beside the ellipsis
    for (int i = 0; i < name.size(); ++i) {
        width += font.advance(name.at(i));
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

// A shown name laid out once per text and font. Laying text out costs far more than drawing
// it, and a wall draws the same elided names again at every size whose windows come out about
// as wide. The key holds the whole text and the font's key, so a layout is never drawn for
// another name or font.
const QStaticText& laidOut(const QString& text, const NameFont& font)
{
    static QCache<QString, QStaticText> layouts(16384); // texts: a full wall's names at a few sizes
    const QString key = font.key() + QLatin1Char('\n') + text;
    if (const QStaticText* found = layouts.object(key))
        return *found;

    QString line = text; // one line, as drawn text with Qt::TextSingleLine
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QChar::LineSeparator, QLatin1Char(' '));
    auto* made = new QStaticText(line);
    made->setTextFormat(Qt::PlainText); // a name is never markup
    made->prepare(QTransform(), font.font());
    layouts.insert(key, made);
    return *made;
}

} // namespace

NameFont::NameFont(const QFont& font)
    : m_font(font)
    , m_metrics(font)
    , m_key(font.key())
{
}

int NameFont::advance(QChar character)
{
    auto known = m_advances.constFind(character);
    if (known == m_advances.constEnd())
        known = m_advances.insert(character, m_metrics.horizontalAdvance(character));
    return known.value();
}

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
    NameFont nameFont(font);
    return shownText(nameFont);
}

QString ChannelWt::shownText(NameFont& font) const
{
    return elided(m_channelName, font, qMax(0, width() - 2 * kTextMargin));
}

void ChannelWt::paintName(QPainter& painter, NameFont& font) const
{
    if (m_channelName.isEmpty())
        return;
    const QStaticText& text = laidOut(shownText(font), font);
    const QRectF place(geometry());
    const QSizeF size = text.size();
    const QPointF topLeft(place.x() + (place.width() - size.width()) / 2, place.y() + (place.height() - size.height()) / 2);
    // Kept to the window, like drawn text, when the window is too low for it.
    const bool spills = !place.contains(QRectF(topLeft, size));
    if (spills) {
        painter.save();
        painter.setClipRect(place, Qt::IntersectClip);
    }
    painter.drawStaticText(topLeft, text);
    if (spills)
        painter.restore();
}

} // namespace WALLGRID
