#include "datacache.h"

#include "chatmgrsimulator.h"

namespace {

// Built with the first DataCache::Instance(), after which it outlives every caller of it
// (function-local statics are destroyed in reverse order of construction).
struct Services
{
    BELLWIRE_SIM::ChatMgrSimulator chatMgr;
};

Services& services()
{
    static Services instance;
    return instance;
}

} // namespace

DataCache::DataCache() = default;
DataCache::~DataCache() = default;

DataCache* DataCache::Instance()
{
    services();
    static DataCache instance;
    return &instance;
}

IChatMgr* DataCache::GetChatMgrPtr()
{
    return &services().chatMgr;
}

namespace BELLWIRE_SIM {

ChatMgrSimulator& chatMgrSimulator()
{
    return services().chatMgr;
}

} // namespace BELLWIRE_SIM
