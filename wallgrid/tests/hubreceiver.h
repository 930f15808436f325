/*
 * Records each connect-state and layout signal of the WallgridSignals singleton in arrival order,
 * along with the thread that ran the slot.
 */
#pragma once

#include "core/wallgridsignals.h"

#include <QApplication>
#include <QThread>

#include <algorithm>

// Collects the hub's two SDK signals as a GUI-thread widget receives them (automatic
// connections), with the thread each arrived on.
struct HubReceiver : QObject
{
    HubReceiver()
    {
        auto& hub = ZOCOMMON::ZoSingleton<WALLGRID::WallgridSignals>::_instance();
        // These connections have this as their context object, so each lambda runs in the
        // receiver's thread. A signal emitted from another thread is queued and needs an event
        // loop there.
        connect(&hub, &WALLGRID::WallgridSignals::signalServerConnectState, this,
                [this](const QString& name, bool ok) {
                    states << qMakePair(name, ok);
                    threads << QThread::currentThread();
                });
        connect(&hub, &WALLGRID::WallgridSignals::signalMatrixCellsLayoutInfo, this,
                [this](const WALLGRID::MatrixCellsLayoutInfo& info) {
                    layouts << info;
                    threads << QThread::currentThread();
                });
    }
    // Also true when nothing was recorded, so a test should check that states or layouts are
    // non-empty as well.
    bool allOnGuiThread() const
    {
        return std::all_of(threads.begin(), threads.end(),
                           [](QThread* t) { return t == qApp->thread(); });
    }

    QList<QPair<QString, bool>> states;
    QList<WALLGRID::MatrixCellsLayoutInfo> layouts;
    // Holds one entry per delivery of either signal, so its size equals states plus layouts.
    QList<QThread*> threads;
};
