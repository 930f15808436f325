// The four exported functions of the SDK.
#include "networkwall.h"

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
}

int InitRelaydeskSdk()
{
    ++g_initCount;
    return RELAYDESK_OK;
}

MatrixWallControl* GetWallgrid()
{
    if (g_initCount.load() <= 0)
        return nullptr;
    auto* wall = new relaydesk::NetworkWall;
    if (!wall->isValid()) { // no pipe or thread for it
        delete wall;
        return nullptr;
    }
    return wall;
}

void ReleaseWallgrid(MatrixWallControl* wall)
{
    delete static_cast<relaydesk::NetworkWall*>(wall);
}

void ReleaseRelaydeskSdk()
{
    int count = g_initCount.load();
    while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
    }
}
