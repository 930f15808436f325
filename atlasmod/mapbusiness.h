#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>

class QWidget;

namespace ATLASMOD_MODULE {

// Opens a map dialog whenever the host asks for the map, and keeps the configuration file
// "MapConfig/MapConfig.ini" (relative to the current directory) that names the map page.
class MapBusiness : public QObject, public ZOCOMMON::ZoSingleton<MapBusiness>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<MapBusiness>;

public:
    // The configured address of the map page, "MapConfig/MapHtmlUrl"; empty when the file or
    // the key is missing.
    QString mapHtmlUrl() const;
    // The page the map dialogs load: the configured address (a URL, or a file path relative to
    // the current directory), or the page installed beside the program when none is set.
    QUrl mapPageUrl() const;
    // The map page installed with the program: atlasmap/index.html in the program's directory.
    static QUrl defaultMapPageUrl();

    // Creates "MapConfig/" and, when the file is missing, "MapConfig/MapConfig.ini" with an
    // empty "MapConfig/MapHtmlUrl". An existing file is left exactly as it is.
    static void ensureMapConfig();

private slots:
    void slotMapView();

private:
    MapBusiness();
    // A new map dialog stands a step down and right of the last one still open, so that no
    // dialog hides another; where that would leave the screen, it starts at its top left.
    void placeAfterOpenMaps(QWidget* dialog);

    QVector<QPointer<QWidget>> m_dialogs; // the dialogs opened, in order
};

} // namespace ATLASMOD_MODULE

extern template class ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapBusiness>;
