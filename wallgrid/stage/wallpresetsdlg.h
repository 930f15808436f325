#pragma once

#include "core/wallpreset.h"
#include "widgets/moveabledialog.h"

#include <memory>

namespace WALLGRID {

namespace Ui {
class WallPresetsDlg;
}

class WallPresetFlow;

// The connected server's wall presets ("scenes"): save the wall as it stands under a name
// (a preset of that name is replaced after a confirmation), recall one with one action,
// rename, delete, and carry them to another workstation as a file. Everything the operator
// is told goes through the usual message box.
class WallPresetsDlg : public MoveableDialog
{
    Q_OBJECT

public:
    explicit WallPresetsDlg(QWidget* parent = nullptr);
    ~WallPresetsDlg() override;

    // What the import and export buttons do after asking for the file. A file that is not
    // a whole preset file is refused and changes nothing.
    void importFrom(const QString& fileName);
    void exportTo(const QString& fileName);

public slots:
    void slotSaveBtClicked();
    void slotRecallBtClicked();
    void slotRenameBtClicked();
    void slotDeleteBtClicked();
    void slotImportBtClicked();
    void slotExportBtClicked();

private:
    void refresh(const QString& current = QString());
    // The selected preset's name, or empty after asking the operator to pick one.
    QString selectedOrWarn();
    QString enteredNameOrWarn();
    bool exists(const QString& name) const;
    void tell(const QString& text);
    void slotSaved(const QString& name, bool stored, const QList<int>& withoutChannels);
    void slotRecalled(const QString& name, const QStringList& leftOut);
    void setBusy(bool busy);

    std::unique_ptr<Ui::WallPresetsDlg> m_ui;
    WallPresetFlow* m_flow;
    QList<WallPreset> m_presets;
};

} // namespace WALLGRID
