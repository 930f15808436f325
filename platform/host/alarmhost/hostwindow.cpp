/*
 * Mirrors BasicData's stores, devices and channels into a tree that is rebuilt on each records
 * change. Each item's kind and keys are stored in user roles, so handlers read them back from the
 * current item instead of parsing text. currentChannel() is the shared gate: the voice-call and
 * sound actions do nothing unless the current item is a channel. Store check boxes open and close
 * stores in StoreData. The call and map buttons emit ModuleAccessSignals signals for the modules,
 * and the sound button and label follow VideoManager.
 */
#include "hostwindow.h"
#include "ui_hostwindow.h"

#include "basicdata.h"
#include "moduleaccesssignals.h"
#include "storedata.h"
#include "videomanager.h"

#include <QTreeWidgetItem>

namespace ALARMHOST {

using TERN_BASE_MODULE::VideoManager;
using TERN_CONTACT_MODULE::ModuleAccessSignals;
using TERN_DATA_MODULE::BasicData;
using TERN_DATA_MODULE::StoreData;

namespace {

// What a tree item stands for, kept in its user roles.
enum ItemRole { KindRole = Qt::UserRole, KeyRole, ChannelIndexRole };
// Stored under KindRole; handlers compare it first, because a channel item's KeyRole holds its
// device's id, the same value its device item holds.
enum ItemKind { StoreItem, DeviceItem, ChannelItem };

} // namespace

HostWindow::HostWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::HostWindow>())
{
    m_ui->setupUi(this);
    // A dynamic property the host's style sheet can select on.
    m_ui->voiceCallBt->setProperty("hostActionBt", true);
    m_ui->mapBt->setProperty("hostActionBt", true);

    connect(m_ui->siteTree, &QTreeWidget::currentItemChanged, this, &HostWindow::slotCurrentItemChanged);
    connect(m_ui->siteTree, &QTreeWidget::itemChanged, this, &HostWindow::slotItemChanged);
    connect(m_ui->voiceCallBt, &QPushButton::clicked, this, &HostWindow::requestVoiceCall);
    connect(m_ui->mapBt, &QPushButton::clicked, this, &HostWindow::slotMapClicked);
    connect(m_ui->videoSoundBt, &QPushButton::toggled, this, &HostWindow::slotVideoSoundToggled);
    // A signal-to-signal connection that forwards the click as the window's own signal.
    connect(m_ui->recoveryBt, &QPushButton::clicked, this, &HostWindow::signalRecoveryRequested);
    connect(&BasicData::_instance(), &BasicData::signalRecordsChanged, this, &HostWindow::slotRecordsChanged);
    connect(&VideoManager::_instance(), &VideoManager::signalVideoSoundChanged, this,
            &HostWindow::slotVideoSoundChanged);

    // Fills the tree from the data present now; signalRecordsChanged only reports later changes.
    slotRecordsChanged();
}

HostWindow::~HostWindow() = default;

void HostWindow::setModuleReport(const QVector<LoadedModule>& modules)
{
    m_ui->moduleList->clear();
    for (const LoadedModule& loaded : modules) {
        // E.g. "talkmod: loaded (TALKMOD_MODULE::VoiceCallModuleInit)" or "atlasmod: not loaded -
        // " followed by the loader's error.
        const QString line = loaded.module
            ? tr("%1: loaded (%2)").arg(loaded.entry.libraryName, loaded.entry.moduleClass)
            : tr("%1: not loaded - %2").arg(loaded.entry.libraryName, loaded.error);
        m_ui->moduleList->addItem(line);
    }
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Emitted after the base class has handled the event; AlarmHost turns it into a queued quit.
    emit signalClosed();
}

bool HostWindow::selectChannel(const QString& deviceId, int channelIndex)
{
    // Walks every item in tree order and takes the first channel item with both keys equal.
    // Setting it current fires currentItemChanged, so the buttons and label update as after a
    // click.
    for (QTreeWidgetItemIterator it(m_ui->siteTree); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        if (item->data(0, KindRole).toInt() == ChannelItem && item->data(0, KeyRole).toString() == deviceId
            && item->data(0, ChannelIndexRole).toInt() == channelIndex) {
            m_ui->siteTree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

void HostWindow::slotRecordsChanged()
{
    const BasicData& data = BasicData::_instance();
    const StoreData& storeData = StoreData::_instance();
    // Blocks itemChanged while setCheckState() runs, which would otherwise open or close stores
    // during the rebuild, and blocks currentItemChanged during clear(); the final
    // slotCurrentItemChanged() call catches up.
    const QSignalBlocker blocker(m_ui->siteTree);
    m_ui->siteTree->clear();
    for (const auto& store : data.getAllStoresInfo()) {
        // Column 1 shows the key: the store guid here, the device id and channel index below.
        auto* storeItem = new QTreeWidgetItem(m_ui->siteTree, {store.storeName, store.storeGuid});
        storeItem->setData(0, KindRole, StoreItem);
        storeItem->setData(0, KeyRole, store.storeGuid);
        // The check state follows StoreData, so an open store is shown checked.
        storeItem->setCheckState(0, storeData.isStoreOpened(store.storeGuid) ? Qt::Checked : Qt::Unchecked);
        for (const auto& device : data.getDevicesOfStore(store.storeGuid)) {
            auto* deviceItem = new QTreeWidgetItem(storeItem, {device.deviceName, device.deviceId});
            deviceItem->setData(0, KindRole, DeviceItem);
            deviceItem->setData(0, KeyRole, device.deviceId);
            for (const auto& channel : data.getChannelsOfDevice(device.deviceId)) {
                auto* channelItem = new QTreeWidgetItem(deviceItem, {channel.channelName,
                                                                     QString::number(channel.channelIndex)});
                channelItem->setData(0, KindRole, ChannelItem);
                // The pair of device id in KeyRole and index in ChannelIndexRole identifies the
                // channel for selectChannel() and currentChannel().
                channelItem->setData(0, KeyRole, device.deviceId);
                channelItem->setData(0, ChannelIndexRole, channel.channelIndex);
            }
        }
    }
    m_ui->siteTree->expandAll();
    m_ui->siteTree->resizeColumnToContents(0);
    // Needed because the blocker suppressed the view's own signals.
    slotCurrentItemChanged();
}

void HostWindow::slotCurrentItemChanged()
{
    QString deviceId;
    int channelIndex = -1;
    const bool picked = currentChannel(&deviceId, &channelIndex);
    m_ui->voiceCallBt->setEnabled(picked);
    m_ui->videoSoundBt->setEnabled(picked);
    if (picked) {
        const auto channel = BasicData::_instance().getChannelInfo(deviceId, channelIndex);
        const auto device = BasicData::_instance().getDeviceInfo(deviceId);
        // The store is found through the device's storeGuid, not through the tree's parent item.
        const auto store = BasicData::_instance().getStoreInfo(device.storeGuid);
        m_ui->selectionLabel->setText(QStringLiteral("%1\n%2\n%3").arg(store.storeName, device.deviceName,
                                                                         channel.channelName));
    } else {
        m_ui->selectionLabel->setText(tr("Pick a channel"));
    }
    // The sound button's state depends on which channel is picked.
    slotVideoSoundChanged();
}

void HostWindow::slotItemChanged(QTreeWidgetItem* item, int column)
{
    // itemChanged fires for any change to an item, including text; only a store's check state in
    // column 0 acts.
    if (column != 0 || item->data(0, KindRole).toInt() != StoreItem)
        return;
    const QString guid = item->data(0, KeyRole).toString();
    if (item->checkState(0) == Qt::Checked)
        StoreData::_instance().openStore(guid);
    else
        StoreData::_instance().closeStore(guid);
}

void HostWindow::requestVoiceCall()
{
    QString deviceId;
    int channelIndex = -1;
    // Does nothing when no channel is picked.
    if (currentChannel(&deviceId, &channelIndex))
        emit ModuleAccessSignals::_instance().signalVoiceCall(deviceId, channelIndex);
}

void HostWindow::slotMapClicked()
{
    emit ModuleAccessSignals::_instance().signalMapView();
}

void HostWindow::slotVideoSoundToggled(bool on)
{
    QString deviceId;
    int channelIndex = -1;
    if (currentChannel(&deviceId, &channelIndex))
        VideoManager::_instance().setVideoSound(deviceId, channelIndex, on);
}

void HostWindow::slotVideoSoundChanged()
{
    QString deviceId;
    int channelIndex = -1;
    // With no channel picked the button shows off and VideoManager is not queried.
    const bool on = currentChannel(&deviceId, &channelIndex)
        && VideoManager::_instance().isVideoSoundOn(deviceId, channelIndex);
    // Keeps setChecked() from firing toggled, which would send the state back to VideoManager
    // through slotVideoSoundToggled().
    const QSignalBlocker blocker(m_ui->videoSoundBt);
    m_ui->videoSoundBt->setChecked(on);
    // The count covers every channel, whatever is picked.
    m_ui->videoSoundLabel->setText(tr("Videos with sound: %1").arg(VideoManager::_instance().soundingVideoCount()));
}

bool HostWindow::currentChannel(QString* deviceId, int* channelIndex) const
{
    const QTreeWidgetItem* item = m_ui->siteTree->currentItem();
    // On false the outputs are left untouched, so callers preset channelIndex to -1.
    if (!item || item->data(0, KindRole).toInt() != ChannelItem)
        return false;
    *deviceId = item->data(0, KeyRole).toString();
    *channelIndex = item->data(0, ChannelIndexRole).toInt();
    return true;
}

} // namespace ALARMHOST
