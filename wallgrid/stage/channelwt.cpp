#include "stage/channelwt.h"

namespace WALLGRID {

ChannelWt::ChannelWt(QWidget* parent)
    : QWidget(parent)
{
}

} // namespace WALLGRID
