#pragma once

#include "widgets/moveabledialog.h"
#include "core/wallgridrecords.h"

#include <memory>

namespace WALLGRID {

namespace Ui {
class ModifyMatrixServerDlg;
}

// The dialog in which the operator enters a new matrix server or edits the name and port
// of a stored one. It closes only on valid, unique input; storing the result through
// server() is the caller's business.
class ModifyMatrixServerDlg : public MoveableDialog
{
    Q_OBJECT

public:
    // Without a record the dialog adds a server; with one it edits that server, whose
    // address then cannot be changed.
    explicit ModifyMatrixServerDlg(QWidget* parent = nullptr, const MatrixServerInfo* server = nullptr);
    ~ModifyMatrixServerDlg() override;

    // The entered server; a new one gets a fresh uid.
    MatrixServerInfo server() const;

private slots:
    void slotSaveBtClicked();
    void slotCancelBtClicked();

private:
    // The first problem of the input, shown at the widget it concerns; empty when none.
    struct Problem
    {
        QString message;
        QWidget* widget = nullptr;
    };
    Problem firstProblem() const;
    void setTitle(const QString& title);

    std::unique_ptr<Ui::ModifyMatrixServerDlg> m_ui;
    MatrixServerInfo m_server; // the record being edited; empty uid while adding
};

} // namespace WALLGRID
