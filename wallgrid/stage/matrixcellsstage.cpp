#include "stage/matrixcellsstage.h"

#include "ui_matrixcellsstage.h"

namespace WALLGRID {

MatrixCellsStage::MatrixCellsStage(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MatrixCellsStage>())
{
    m_ui->setupUi(this); // names the stage after the form only when it has no name yet
}

MatrixCellsStage::~MatrixCellsStage() = default;

void MatrixCellsStage::setLayoutPage(int layoutPage)
{
    if (layoutPage == 1)
        m_ui->stackedWidget->setCurrentIndex(0);
    else if (layoutPage == 2)
        m_ui->stackedWidget->setCurrentIndex(1);
}

AdjustMatrixCellNumWt* MatrixCellsStage::adjustMatrixCellNumWt() const
{
    return m_ui->adjustMatrixCellNumWt;
}

AdjustMatrixCellVideoWt* MatrixCellsStage::adjustMatrixCellVideoWt() const
{
    return m_ui->adjustMatrixCellVideoWt;
}

} // namespace WALLGRID
