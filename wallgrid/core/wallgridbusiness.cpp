#include "wallgridbusiness.h"

#include "wallgridinit.h"

#include <QDir>

namespace WALLGRID {

const QString WallgridBusiness::dataDirectory = QStringLiteral("WallgridDB");

namespace {

ServerStore makeStore()
{
    const auto invoker = ZOCOMMON::ZoSingleton<WallgridInit>::_instance().invokerInfo();
    return ServerStore(invoker.first, invoker.second);
}

} // namespace

WallgridBusiness::WallgridBusiness()
    : m_store(makeStore())
{
    QDir().mkpath(dataDirectory);
    m_store.open(dataDirectory + QStringLiteral("/Wallgrid.db"));
}

WallgridBusiness::~WallgridBusiness() = default;

} // namespace WALLGRID
