#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QString>
#include <QUrl>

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
};

} // namespace ATLASMOD_MODULE

extern template class ZOCOMMON::ZoSingleton<ATLASMOD_MODULE::MapBusiness>;
