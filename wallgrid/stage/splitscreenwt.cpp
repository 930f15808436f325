/*
 * Implements the pop-up that offers a window count for the selected cell. Each of the six buttons
 * goes through choose, which emits sigSpliteButtonClicked with its count and hides the pop-up; the
 * receiver does the splitting.
 */
#include "stage/splitscreenwt.h"

#include "ui_splitscreenwt.h"
#include "widgets/stylebackground.h"

#include <QPainter>

namespace WALLGRID {

SplitScreenWt::SplitScreenWt(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::SplitScreenWt>())
{
    m_ui->setupUi(this);
    // As a Qt::Popup it is a top-level window that Qt closes on a click outside it, and it is
    // placed in global coordinates by its opener. Frameless and stay-on-top keep it a bare box
    // over the stage.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(119, 75);
    connect(m_ui->splitScreen_1, &QPushButton::clicked, this, &SplitScreenWt::slotDivideOneScreen);
    connect(m_ui->splitScreen_4, &QPushButton::clicked, this, &SplitScreenWt::slotDivideFourScreen);
    connect(m_ui->splitScreen_9, &QPushButton::clicked, this, &SplitScreenWt::slotDivideNineScreen);
    connect(m_ui->splitScreen_16, &QPushButton::clicked, this, &SplitScreenWt::slotDivideSixteenScreen);
    connect(m_ui->splitScreen_25, &QPushButton::clicked, this, &SplitScreenWt::slotDivideTwentyfiveScreen);
    connect(m_ui->splitScreen_36, &QPushButton::clicked, this, &SplitScreenWt::slotDivideThirtysixScreen);
}

SplitScreenWt::~SplitScreenWt() = default;

void SplitScreenWt::slotDivideOneScreen() { choose(1); }
void SplitScreenWt::slotDivideFourScreen() { choose(4); }
void SplitScreenWt::slotDivideNineScreen() { choose(9); }
void SplitScreenWt::slotDivideSixteenScreen() { choose(16); }
void SplitScreenWt::slotDivideTwentyfiveScreen() { choose(25); }
void SplitScreenWt::slotDivideThirtysixScreen() { choose(36); }

void SplitScreenWt::choose(int splitScreenCount)
{
    // Emitted before hiding, so the split is requested while the pop-up is still shown; hiding
    // here means each choice needs a new opening.
    emit sigSpliteButtonClicked(splitScreenCount);
    hide();
}

void SplitScreenWt::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Losing the focus closes the pop-up without a choice, so no signal is sent.
    hide();
}

void SplitScreenWt::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The styled background is painted first, so the base class draws over it.
    paintStyleBackground(this, painter);
    QWidget::paintEvent(event);
}

} // namespace WALLGRID
