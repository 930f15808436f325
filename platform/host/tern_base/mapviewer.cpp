#include "mapviewer.h"

#include <QWebSettings>

namespace TERN_BASE_MODULE {

MapViewer::MapViewer(QWidget* parent)
    : ZOCOMMON::ZoWebView(parent)
{
    // The map is operated with the mouse; the browser's own menu (reload, inspect) has no
    // place in it.
    setContextMenuPolicy(Qt::NoContextMenu);
    settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);
    // QtWebKit's memory cache lets a page that loads files another page is still loading
    // report loadFinished(true) before its own scripts have run; map pages then miss their
    // data. Without the cache every view loads its files itself (from disk, quickly).
    QWebSettings::setObjectCacheCapacities(0, 0, 0);
}

} // namespace TERN_BASE_MODULE
