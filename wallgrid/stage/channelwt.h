#pragma once

#include <QWidget>

class QPainter;

namespace WALLGRID {

// One video window of a split screen. It draws nothing itself, so the window lines of its
// cell show through it; it keeps the name of its channel (the whole name is its tool tip),
// which its cell draws, elided to the window's width, with all the others in one go.
class ChannelWt : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelWt(QWidget* parent = nullptr);

    int channelWtIndex() const { return m_channelWtIndex; }
    void setChannelWtIndex(int index) { m_channelWtIndex = index; }

    // Empty: the window shows nothing.
    void setChannelName(const QString& name);
    QString channelName() const { return m_channelName; }
    // The font the names of windows of this size are drawn in.
    static QFont nameFont(const QFont& base, int windowHeight);
    // What is drawn: the name as far as the window's width allows in `font`.
    QString shownText(const QFont& font) const;
    // Draws the name centred in the window's place on its cell, in the painter's font.
    void paintName(QPainter& painter) const;

private:
    int m_channelWtIndex = -1; // 0-based row-major window index within its cell
    QString m_channelName;
};

} // namespace WALLGRID
