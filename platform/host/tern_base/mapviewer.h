#pragma once

#include "zowebview.h"

namespace TERN_BASE_MODULE {

// The host's map widget: a web view for a map page that modules fill through JavaScript
// (callJSFunction) once it has loaded (loadFinished(bool)). The page may load its scripts,
// styles and data from files beside it.
class MapViewer : public ZOCOMMON::ZoWebView
{
    Q_OBJECT

public:
    explicit MapViewer(QWidget* parent = nullptr);
};

} // namespace TERN_BASE_MODULE
