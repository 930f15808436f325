/*
 * Shows the presets held by the business singleton and lets the operator save, recall, rename,
 * delete, import and export them. Save and recall go through the WallPresetFlow object and finish
 * later in slotSaved, slotRecalled or the signalFailed handler. The buttons stay disabled from the
 * request until one of those answers. Rename, delete and import call the business object directly
 * and then rebuild the list. m_presets keeps the list as last loaded; exists() and recall both
 * read it, so it is only as current as the last refresh().
 */
#include "stage/wallpresetsdlg.h"

#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "core/wallpresetflow.h"
#include "stage/setcellchannelsdlg.h"
#include "ui_wallpresetsdlg.h"
#include "widgets/messagebox.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

namespace WALLGRID {

namespace {

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

// Joins the numbers with ", ", so {3, 7} gives "3, 7".
QString screenList(const QList<int>& screens)
{
    QStringList numbers;
    for (int number : screens)
        numbers << QString::number(number);
    return numbers.join(QStringLiteral(", "));
}

} // namespace

WallPresetsDlg::WallPresetsDlg(QWidget* parent)
    : MoveableDialog(parent)
    , m_ui(std::make_unique<Ui::WallPresetsDlg>())
    , m_flow(new WallPresetFlow(this))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_ui->title->setText(tr("Wall Presets"));

    connect(m_ui->saveBt, &QPushButton::clicked, this, &WallPresetsDlg::slotSaveBtClicked);
    connect(m_ui->recallBt, &QPushButton::clicked, this, &WallPresetsDlg::slotRecallBtClicked);
    connect(m_ui->renameBt, &QPushButton::clicked, this, &WallPresetsDlg::slotRenameBtClicked);
    connect(m_ui->deleteBt, &QPushButton::clicked, this, &WallPresetsDlg::slotDeleteBtClicked);
    connect(m_ui->importBt, &QPushButton::clicked, this, &WallPresetsDlg::slotImportBtClicked);
    connect(m_ui->exportBt, &QPushButton::clicked, this, &WallPresetsDlg::slotExportBtClicked);
    connect(m_ui->closeBt, &QPushButton::clicked, this, &QDialog::reject);
    // Picking a row copies its name into the edit field, so save and rename start from the
    // selected name.
    connect(m_ui->presetList, &QListWidget::currentTextChanged, m_ui->presetNameEdit, &QLineEdit::setText);
    connect(m_ui->presetList, &QListWidget::itemDoubleClicked, this, &WallPresetsDlg::slotRecallBtClicked);
    connect(m_flow, &WallPresetFlow::signalSaved, this, &WallPresetsDlg::slotSaved);
    connect(m_flow, &WallPresetFlow::signalRecalled, this, &WallPresetsDlg::slotRecalled);
    // Re-enables the buttons that save or recall disabled, because neither slotSaved nor
    // slotRecalled will follow.
    connect(m_flow, &WallPresetFlow::signalFailed, this, [this] {
        setBusy(false);
        tell(tr("The matrix server did not answer: nothing was done."));
    });
    // A connection that ends closes the dialog, as it does the other dialogs of the wall.
    connect(&ZOCOMMON::ZoSingleton<WallgridSignals>::_instance(), &WallgridSignals::signalRecoverToInitial,
            this, &QDialog::reject);
    // Fills the list before the dialog is first shown.
    refresh();
}

WallPresetsDlg::~WallPresetsDlg() = default;

// Reloads m_presets and rebuilds the list, selecting the row whose name equals current. If several
// presets share that name, the last one ends up selected.
void WallPresetsDlg::refresh(const QString& current)
{
    m_presets = business().presets();
    m_ui->presetList->clear();
    for (const WallPreset& preset : m_presets) {
        m_ui->presetList->addItem(preset.name);
        if (preset.name == current)
            m_ui->presetList->setCurrentRow(m_ui->presetList->count() - 1);
    }
}

void WallPresetsDlg::tell(const QString& text)
{
    MessageBox::information(this, tr("Prompt"), text, MessageBox::Ok);
}

void WallPresetsDlg::setBusy(bool busy)
{
    // Export and close are left out, so they stay usable while a save or recall is pending.
    for (QPushButton* button : {m_ui->saveBt, m_ui->recallBt, m_ui->renameBt, m_ui->deleteBt, m_ui->importBt})
        button->setEnabled(!busy);
}

// Checks the cached m_presets, not the database, so a preset added elsewhere since the last
// refresh() is not seen.
bool WallPresetsDlg::exists(const QString& name) const
{
    return std::any_of(m_presets.begin(), m_presets.end(), [&](const WallPreset& p) { return p.name == name; });
}

QString WallPresetsDlg::selectedOrWarn()
{
    const QListWidgetItem* item = m_ui->presetList->currentItem();
    if (!item)
        tell(tr("Please select a preset first"));
    return item ? item->text() : QString();
}

QString WallPresetsDlg::enteredNameOrWarn()
{
    // The name is trimmed, so " Lobby " is saved as "Lobby" and a name of only spaces is refused
    // as empty.
    const QString name = m_ui->presetNameEdit->text().trimmed();
    if (name.isEmpty())
        tell(tr("Please enter a preset name"));
    return name;
}

void WallPresetsDlg::slotSaveBtClicked()
{
    const QString name = enteredNameOrWarn();
    if (name.isEmpty())
        return;
    // Confirmation is asked only for an existing name. Cancelling returns before setBusy, so the
    // buttons stay enabled.
    if (exists(name)
        && MessageBox::information(this, tr("Prompt"), tr("Preset \"%1\" exists. Overwrite it with the wall as it stands?").arg(name),
                                   MessageBox::Ok | MessageBox::Cancel) != MessageBox::Ok)
        return;
    // The buttons stay disabled until slotSaved or the signalFailed handler runs.
    setBusy(true);
    m_flow->save(name);
}

void WallPresetsDlg::slotSaved(const QString& name, bool stored, const QList<int>& withoutChannels)
{
    setBusy(false);
    // A refused save leaves the list as it was.
    if (!stored) {
        tell(tr("Preset \"%1\" could not be saved: the database refused it.").arg(name));
        return;
    }
    refresh(name);
    // The saved preset is still listed. This note only names the screens, from withoutChannels,
    // whose channels the preset does not carry.
    if (!withoutChannels.isEmpty())
        tell(tr("Preset \"%1\" saved. The channels of screens %2 were changed at another workstation; "
                "recalling the preset leaves them as they are then.").arg(name, screenList(withoutChannels)));
}

void WallPresetsDlg::slotRecallBtClicked()
{
    const QString name = selectedOrWarn();
    if (name.isEmpty())
        return;
    // The channel list is read fresh on every recall and handed to the flow along with the preset.
    QList<GroupInfo> groups;
    QList<ChannelInfo> channels;
    SetCellChannelsDlg::readChannelList(groups, channels);
    setBusy(true);
    // The list rows come from m_presets, so the selected name matches at least one entry. A
    // duplicate name starts one recall per matching preset.
    for (const WallPreset& preset : m_presets) {
        if (preset.name == name)
            m_flow->recall(preset, channels);
    }
}

void WallPresetsDlg::slotRecalled(const QString& name, const QStringList& leftOut)
{
    setBusy(false);
    // The parts that did not fit are listed joined with "; ". An empty leftOut means the recall
    // was complete, and nothing is shown.
    if (!leftOut.isEmpty())
        tell(tr("Preset \"%1\" does not fit this wall and was recalled as far as it fits. Left out: %2")
                 .arg(name, leftOut.join(QStringLiteral("; "))));
}

void WallPresetsDlg::slotRenameBtClicked()
{
    const QString name = selectedOrWarn();
    // Without a selection the entered name is not asked for, so the operator gets one warning, not
    // two.
    const QString newName = name.isEmpty() ? QString() : enteredNameOrWarn();
    if (newName.isEmpty() || newName == name)
        return;
    if (exists(newName)) {
        tell(tr("A preset named \"%1\" exists already").arg(newName));
        return;
    }
    if (!business().renamePreset(name, newName))
        tell(tr("Preset \"%1\" could not be renamed: the database refused it.").arg(name));
    // After a refused rename no row carries newName, so the list ends with nothing selected.
    refresh(newName);
}

void WallPresetsDlg::slotDeleteBtClicked()
{
    const QString name = selectedOrWarn();
    // Short-circuits, so with no selection no confirmation is asked.
    if (name.isEmpty()
        || MessageBox::information(this, tr("Prompt"), tr("Delete preset \"%1\"?").arg(name),
                                   MessageBox::Ok | MessageBox::Cancel) != MessageBox::Ok)
        return;
    if (!business().deletePreset(name))
        tell(tr("Preset \"%1\" could not be deleted: the database refused it.").arg(name));
    refresh();
}

void WallPresetsDlg::slotImportBtClicked()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Import Presets"), QString(), tr("Presets (*.json)"));
    // A cancelled file dialog gives an empty name, and nothing happens.
    if (!fileName.isEmpty())
        importFrom(fileName);
}

void WallPresetsDlg::slotExportBtClicked()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export Presets"), QStringLiteral("presets.json"),
                                                          tr("Presets (*.json)"));
    if (!fileName.isEmpty())
        exportTo(fileName);
}

void WallPresetsDlg::importFrom(const QString& fileName)
{
    QFile file(fileName);
    // Anything larger than 64 screens of 108 channels each is not ours.
    constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    QString error;
    std::optional<QList<WallPreset>> presets;
    // An open failure and an oversized file give the same message. The read is still capped at
    // maxFileBytes in case the file grows after the size check.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        error = tr("The file cannot be read.");
    else
        presets = importPresets(file.read(maxFileBytes), &error);
    if (!presets) {
        tell(tr("Nothing was imported. %1").arg(error));
        return;
    }
    // Collects the imported names that match presets already listed, so one confirmation covers
    // all of them. Cancelling imports none.
    QStringList replaced;
    for (const WallPreset& preset : *presets) {
        if (exists(preset.name))
            replaced << preset.name;
    }
    if (!replaced.isEmpty()
        && MessageBox::information(this, tr("Prompt"), tr("The file replaces presets of the same name: %1. Go on?")
                                                           .arg(replaced.join(QStringLiteral(", "))),
                                   MessageBox::Ok | MessageBox::Cancel) != MessageBox::Ok)
        return;
    // Each preset is saved on its own, and earlier saves stay if later ones are refused. Example:
    // 5 presets with 4 stored reports "1 of 5".
    int stored = 0;
    for (const WallPreset& preset : *presets)
        stored += business().savePreset(preset) ? 1 : 0;
    refresh();
    if (stored < presets->size())
        tell(tr("%1 of %2 presets could not be saved: the database refused them.").arg(presets->size() - stored).arg(presets->size()));
}

void WallPresetsDlg::exportTo(const QString& fileName)
{
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed open or write leaves any existing
    // file unchanged. The chain stops at the first failing step.
    if (!file.open(QIODevice::WriteOnly) || file.write(exportPresets(business().presets())) < 0 || !file.commit())
        tell(tr("The presets could not be written to %1").arg(fileName));
}

} // namespace WALLGRID
