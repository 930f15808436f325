#pragma once

#include <QWidget>

namespace WALLGRID {

// One video window of a split screen. It draws nothing, so the window lines that its cell
// draws show through it.
class ChannelWt : public QWidget
{
    Q_OBJECT

public:
    explicit ChannelWt(QWidget* parent = nullptr);

    int channelWtIndex() const { return m_channelWtIndex; }
    void setChannelWtIndex(int index) { m_channelWtIndex = index; }

private:
    int m_channelWtIndex = -1; // 0-based row-major window index within its cell
};

} // namespace WALLGRID
