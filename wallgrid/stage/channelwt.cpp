#include "stage/channelwt.h"

#include <QPainter>

namespace WALLGRID {

namespace {

constexpr int kTextMargin = 2;

QFont nameFont(const QWidget* window)
{
    QFont font = window->font();
    font.setPixelSize(qBound(8, window->height() / 4, 13));
    return font;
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
    m_elidedWidth = -1;
    setToolTip(name);
    update();
}

QString ChannelWt::shownText() const
{
    const int available = width() - 2 * kTextMargin;
    if (m_elidedWidth != available) {
        m_elided = QFontMetrics(nameFont(this)).elidedText(m_channelName, Qt::ElideRight, qMax(0, available));
        m_elidedWidth = available;
    }
    return m_elided;
}

void ChannelWt::paintEvent(QPaintEvent*)
{
    if (m_channelName.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(nameFont(this));
    painter.setPen(QColor(0xcf, 0xe8, 0xff));
    painter.drawText(rect().adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignCenter, shownText());
}

} // namespace WALLGRID
