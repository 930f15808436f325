#include "core/wallgridsignals.h"

namespace WALLGRID {

WallgridSignals::WallgridSignals()
{
    // Needed before the SDK thread can emit the layout signal through a queued connection.
    qRegisterMetaType<MatrixCellsLayoutInfo>("MatrixCellsLayoutInfo");
}

} // namespace WALLGRID
