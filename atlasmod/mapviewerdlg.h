#pragma once

#include "moveabledialog.h"
#include "ternrecords.h"

#include <QUrl>

#include <memory>

namespace ATLASMOD_MODULE {

namespace Ui {
class MapViewerDlg;
}

// The map of the stores the host has open: a draggable, maximisable dialog around the
// host's map widget. Every time its page finishes loading, the dialog hands the page the
// open stores through the page's "initStores" function, a few turns of the event loop later.
class MapViewerDlg : public TERN_BASE_MODULE::MoveableDialog
{
    Q_OBJECT

public:
    MapViewerDlg();
    ~MapViewerDlg() override;

    void loadMap(const QUrl& url);

    // The open stores as the JSON text "initStores" receives: an indented array of
    // {"storeGuid", "storeName", "lng", "lat"} in the host's order.
    static QString storesJson();
    static QString storesJson(const QVector<TERN_DATA_MODULE::Tern_StoreInfo>& stores);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void slotCloseBtClicked();
    void slotMaxBtClicked(bool checked);
    void slotLoadMapFinished(bool ok);

private:
    void showMaximisedState(bool maximised);

    std::unique_ptr<Ui::MapViewerDlg> ui;
    int m_loadsStarted = 0;
};

} // namespace ATLASMOD_MODULE
