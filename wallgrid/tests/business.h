#pragma once

#include "core/wallgridbusiness.h"

#include "zosingleton.h"

// The program's one business object, as the windows under test reach it.
inline WALLGRID::WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WALLGRID::WallgridBusiness>::_instance();
}
