#pragma once

#include <QWidget>

#include <memory>

namespace WALLGRID {

namespace Ui {
class MatrixCellsStage;
}

class AdjustMatrixCellNumWt;
class AdjustMatrixCellVideoWt;

// The wall as the stage shows it: the video grid (page 0) or the numbering grid (page 1)
// in a stacked widget. The stage owns both grids; its owner feeds them.
class MatrixCellsStage : public QWidget
{
    Q_OBJECT

public:
    explicit MatrixCellsStage(QWidget* parent = nullptr);
    ~MatrixCellsStage() override;

    // The layoutPage of a layout report: 1 shows the video grid, 2 the numbering grid;
    // anything else is ignored.
    void setLayoutPage(int layoutPage);

    AdjustMatrixCellNumWt* adjustMatrixCellNumWt() const;
    AdjustMatrixCellVideoWt* adjustMatrixCellVideoWt() const;

private:
    std::unique_ptr<Ui::MatrixCellsStage> m_ui;
};

} // namespace WALLGRID
