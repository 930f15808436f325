#include "stage/channelwt.h"

#include <QCache>
#include <QPainter>

#include <utility>

namespace WALLGRID {

namespace {

constexpr int kTextMargin = 2;
constexpr int kPreparedTexts = 8192; // a full wall's names at a few sizes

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
    if (width <= available && fitting == name.size())
        return name;
    if (width <= available) // everything fits without the ellipsis
        return name;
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
    m_drawn[0].width = m_drawn[1].width = -1;
    setToolTip(name);
    parentWidget()->update(geometry());
}

QFont ChannelWt::nameFont(const QFont& base, int windowHeight)
{
    QFont font = base;
    font.setPixelSize(qBound(8, windowHeight / 4, 13));
    return font;
}

QStaticText ChannelWt::preparedText(const QFont& font) const
{
    // Eliding and laying out a text cost far more than drawing it. The grid is rebuilt
    // with every report and relaid out with every resize, mostly with the same names and
    // sizes: the prepared texts are shared by all windows and outlive them.
    static QCache<QString, QStaticText> prepared(kPreparedTexts);
    const int available = qMax(0, width() - 2 * kTextMargin);
    // Windows of one wall share a font family; what varies with their size is the pixel size.
    for (const Drawn& drawn : m_drawn) {
        if (drawn.width == available && drawn.pixelSize == font.pixelSize())
            return drawn.text;
    }
    std::swap(m_drawn[0], m_drawn[1]);
    Drawn& drawn = m_drawn[0];
    const QString key = m_channelName + QChar(0) + QString::number(available) + QChar(0) + font.key();
    if (const QStaticText* cached = prepared.object(key)) {
        drawn.text = *cached;
    } else {
        auto* made = new QStaticText(elided(m_channelName, QFontMetrics(font), available));
        made->setTextFormat(Qt::PlainText);
        made->prepare(QTransform(), font);
        drawn.text = *made;
        prepared.insert(key, made);
    }
    drawn.width = available;
    drawn.pixelSize = font.pixelSize();
    return drawn.text;
}

QString ChannelWt::shownText(const QFont& font) const
{
    return preparedText(font).text();
}

void ChannelWt::paintName(QPainter& painter) const
{
    if (m_channelName.isEmpty())
        return;
    const QStaticText text = preparedText(painter.font());
    const QSizeF size = text.size();
    const QPointF topLeft(x() + (width() - size.width()) / 2, y() + (height() - size.height()) / 2);
    painter.drawStaticText(topLeft, text);
}

} // namespace WALLGRID
