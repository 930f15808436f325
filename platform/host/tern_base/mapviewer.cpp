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
}

} // namespace TERN_BASE_MODULE
