#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QWidget>

class QPainter;

namespace WALLGRID {

// A font that names are shown in, with what measuring them needs: made once for all the
// windows of a cell, so that each character is measured once, not once per name.
class NameFont
{
public:
    explicit NameFont(const QFont& font);

    const QFont& font() const { return m_font; }
    const QString& key() const { return m_key; } // QFont::key()
    int advance(QChar character); // QFontMetrics::horizontalAdvance(character)

private:
    QFont m_font;
    QFontMetrics m_metrics;
    QString m_key;
    QHash<QChar, int> m_advances;
};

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
    QString shownText(NameFont& font) const;
    // Draws the name centred in the window's place on its cell, in `font`.
    void paintName(QPainter& painter, NameFont& font) const;

private:
    int m_channelWtIndex = -1; // 0-based row-major window index within its cell
    QString m_channelName;
};

} // namespace WALLGRID
