#include "mapviewerdlg.h"

#include "storedata.h"
#include "ui_mapviewerdlg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

namespace ATLASMOD_MODULE {

namespace {
const int normalMargin = 9;
} // namespace

MapViewerDlg::MapViewerDlg()
    : MoveableDialog(nullptr, true)
    , ui(new Ui::MapViewerDlg)
{
    ui->setupUi(this);
    setColor(QStringLiteral("#2b2f3a"));
    setShadowFrameStyle1();
    ui->closeBt->setProperty("Tern_maintitle_closebt", true);
    ui->maxBt->setProperty("Tern_Main_MaxBt", true);
    connect(ui->closeBt, &QPushButton::clicked, this, &MapViewerDlg::slotCloseBtClicked);
    connect(ui->maxBt, &QPushButton::clicked, this, &MapViewerDlg::slotMaxBtClicked);
    connect(ui->mapViewer, &TERN_BASE_MODULE::MapViewer::loadFinished, this, &MapViewerDlg::slotLoadMapFinished);
}

MapViewerDlg::~MapViewerDlg() = default;

void MapViewerDlg::loadMap(const QUrl& url)
{
    ui->mapViewer->load(url);
}

QString MapViewerDlg::storesJson()
{
    QJsonArray stores;
    const auto opened = TERN_DATA_MODULE::StoreData::_instance().getAllOpenedStoresInfo();
    for (const TERN_DATA_MODULE::Tern_StoreInfo& store : opened) {
        stores.append(QJsonObject{{QStringLiteral("storeGuid"), store.storeGuid},
                                  {QStringLiteral("storeName"), store.storeName},
                                  {QStringLiteral("lng"), store.longitude},
                                  {QStringLiteral("lat"), store.latitude}});
    }
    return QString::fromUtf8(QJsonDocument(stores).toJson(QJsonDocument::Indented));
}

void MapViewerDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Handled here alone: the base would pass it on as a press, which starts a drag.
    event->accept();
    showMaximisedState(!isMaximized());
}

void MapViewerDlg::slotCloseBtClicked()
{
    reject();
}

void MapViewerDlg::slotMaxBtClicked(bool checked)
{
    showMaximisedState(checked);
}

void MapViewerDlg::slotLoadMapFinished(bool ok)
{
    if (!ok)
        return;
    ui->mapViewer->callJSFunction(QStringLiteral("initStores"), {storesJson()});
}

void MapViewerDlg::showMaximisedState(bool maximised)
{
    if (maximised)
        showMaximized();
    else
        showNormal();
    const int margin = maximised ? 0 : normalMargin;
    ui->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    ui->maxBt->setChecked(maximised);
}

} // namespace ATLASMOD_MODULE
