/*
 * Wraps the designer form of operation buttons, shows one of its two rows at a time, and hands out
 * the buttons so the owner can connect them.
 */
#include "stage/matrixoperbuttonsbox.h"

#include "ui_matrixoperbuttonsbox.h"

namespace WALLGRID {

MatrixOperButtonsBox::MatrixOperButtonsBox(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MatrixOperButtonsBox>())
{
    m_ui->setupUi(this);
    // Starting in the normal state means exactly one row is visible from the outset.
    setButtonsState(NormalState);
}

MatrixOperButtonsBox::~MatrixOperButtonsBox() = default;

void MatrixOperButtonsBox::setButtonsState(int state)
{
    // Values outside the enum leave both rows as they were.
    if (state != NormalState && state != ArrangeState)
        return;
    m_ui->normalStateWt->setVisible(state == NormalState);
    m_ui->arrangeStateWt->setVisible(state == ArrangeState);
}

int MatrixOperButtonsBox::buttonsState() const
{
    // isVisibleTo asks about the row within this box, so the answer holds even while the box
    // itself is hidden.
    return m_ui->arrangeStateWt->isVisibleTo(this) ? ArrangeState : NormalState;
}

QPushButton* MatrixOperButtonsBox::arrangeScreenBt() const { return m_ui->arrangeScreenBt; }
QPushButton* MatrixOperButtonsBox::setChannelsBt() const { return m_ui->setChannelsBt; }
QPushButton* MatrixOperButtonsBox::clearChannelsBt() const { return m_ui->clearChannelsBt; }
QPushButton* MatrixOperButtonsBox::slideShowBt() const { return m_ui->slideShowBt; }
QPushButton* MatrixOperButtonsBox::splitCellBt() const { return m_ui->splitCellBt; }
QPushButton* MatrixOperButtonsBox::resetLayoutBt() const { return m_ui->resetLayoutBt; }
QPushButton* MatrixOperButtonsBox::presetsBt() const { return m_ui->presetsBt; }
QPushButton* MatrixOperButtonsBox::backBt() const { return m_ui->backBt; }
QPushButton* MatrixOperButtonsBox::saveArrangeBt() const { return m_ui->saveArrangeBt; }
QPushButton* MatrixOperButtonsBox::canelBt() const { return m_ui->canelBt; }

} // namespace WALLGRID
