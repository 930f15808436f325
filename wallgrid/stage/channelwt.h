#pragma once

#include <QWidget>

namespace WALLGRID {

// One video window of a split screen. It has no background, so the window lines that its
// cell draws show through it; it shows the name of its channel, elided to its width, with
// the whole name as its tool tip.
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
    // What is drawn: the name as far as the window's width allows.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_channelWtIndex = -1; // 0-based row-major window index within its cell
    QString m_channelName;
    mutable QString m_elided; // for m_elidedWidth: eliding costs more than drawing
    mutable int m_elidedWidth = -1;
};

} // namespace WALLGRID
