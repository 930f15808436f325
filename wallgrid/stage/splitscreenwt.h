#pragma once

#include <QWidget>

#include <memory>

namespace WALLGRID {

namespace Ui {
class SplitScreenWt;
}

// The small pop-up of "Split Cell": six buttons for 1, 4, 9, 16, 25 or 36 windows. A choice
// is announced and hides the pop-up; so does losing the focus.
class SplitScreenWt : public QWidget
{
    Q_OBJECT

public:
    explicit SplitScreenWt(QWidget* parent = nullptr);
    ~SplitScreenWt() override;

signals:
    void sigSpliteButtonClicked(int splitScreenCount);

public slots:
    void slotDivideOneScreen();
    void slotDivideFourScreen();
    void slotDivideNineScreen();
    void slotDivideSixteenScreen();
    void slotDivideTwentyfiveScreen();
    void slotDivideThirtysixScreen();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(int splitScreenCount);

    std::unique_ptr<Ui::SplitScreenWt> m_ui;
};

} // namespace WALLGRID
