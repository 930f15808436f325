#pragma once

#include "widgets/moveabledialog.h"

#include <memory>

class QLineEdit;

namespace WALLGRID {

namespace Ui {
class ArrangeScreenDlg;
}

// Asks how the wall's N screens stand: as how many rows and columns. Both edits take only
// 1 ... N, and a count that does not divide N cannot stay; whenever one count is entered
// the other follows, so an accepted dialog always holds rows x columns = N. Accepted means
// "Next". It also closes itself when the workspace returns to its initial state.
class ArrangeScreenDlg : public MoveableDialog
{
    Q_OBJECT

public:
    // rowCount > 0 starts the dialog with that many rows (and the matching columns).
    ArrangeScreenDlg(QWidget* parent, int rowCount, int screenCount);
    ~ArrangeScreenDlg() override;

    int inputRowCount() const;
    int inputColumnCount() const;

public slots:
    void slotNextBtClicked();
    void slotCancelBtClicked();
    void slotRowEdtTextChanged(const QString& text);
    void slotColumnEdtTextChanged(const QString& text);

private:
    // The edit just written decides the other: N / count, or itself emptied when the count
    // does not divide N.
    void completeFrom(QLineEdit* changed, QLineEdit* other, const QString& text);

    std::unique_ptr<Ui::ArrangeScreenDlg> m_ui;
    int m_screenCount;
};

} // namespace WALLGRID
