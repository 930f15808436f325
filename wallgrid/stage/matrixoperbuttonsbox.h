#pragma once

#include <QWidget>

#include <memory>

class QPushButton;

namespace WALLGRID {

namespace Ui {
class MatrixOperButtonsBox;
}

// The operation buttons of the workspace, in two rows of which one is shown: the normal
// row (arrange, set and clear channels, slide show, split, reset layout) and the arrange
// row (back, save, cancel). The normal row ends with the wall presets.
class MatrixOperButtonsBox : public QWidget
{
    Q_OBJECT

public:
    enum ButtonsState { NormalState = 1, ArrangeState = 2 };

    explicit MatrixOperButtonsBox(QWidget* parent = nullptr);
    ~MatrixOperButtonsBox() override;

    // 1 shows the normal row, 2 the arrange row; other values change nothing.
    void setButtonsState(int state);
    int buttonsState() const;

    QPushButton* arrangeScreenBt() const;
    QPushButton* setChannelsBt() const;
    QPushButton* clearChannelsBt() const;
    QPushButton* slideShowBt() const;
    QPushButton* splitCellBt() const;
    QPushButton* resetLayoutBt() const;
    QPushButton* presetsBt() const;
    QPushButton* backBt() const;
    QPushButton* saveArrangeBt() const;
    QPushButton* canelBt() const;

private:
    std::unique_ptr<Ui::MatrixOperButtonsBox> m_ui;
};

} // namespace WALLGRID
