#pragma once

#include "mapviewer.h"
#include "ternrecords.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVector>

class QWidget;

// What the map tests share: the host's open stores, the dialog's web view, pages on disk.
namespace MapTestSupport {

// Makes `stores` the host's whole directory, all of them open, in this order.
void openStores(const QVector<TERN_DATA_MODULE::Tern_StoreInfo>& stores);
TERN_DATA_MODULE::Tern_StoreInfo store(const QString& guid, const QString& name, double lng, double lat);

TERN_BASE_MODULE::MapViewer* mapViewer(QWidget* dialog);
// Waits for the viewer's next loadFinished and returns its argument; false on time-out too.
bool waitForLoad(TERN_BASE_MODULE::MapViewer* viewer, int timeoutMs = 20000);
QVariant evaluate(TERN_BASE_MODULE::MapViewer* viewer, const QString& script);

// A page whose initStores() keeps every call's arguments in `received` and counts its calls
// in window.name, which outlives a reload of the same view. Written into `dir`.
QUrl writeRecorderPage(const QString& dir);
// A page that defines the same initStores() but whose load stops, so it fails.
QUrl writeFailingPage(const QString& dir);
// The calls a recorder page has counted across loads of the view.
int recordedCalls(TERN_BASE_MODULE::MapViewer* viewer);

// The longest the event loop of the calling thread went without turning while the watch
// lives, in wall time and in the thread's processor time (which time taken by other programs
// on a busy machine does not swell): a timer that fires on every turn notes the time since
// the last one.
class EventLoopWatch
{
public:
    EventLoopWatch();
    double longestMs() const { return m_longestMs; }
    double longestCpuMs() const { return m_longestCpuMs; }

private:
    void tick();

    QTimer m_ticker;
    QElapsedTimer m_sinceLast;
    double m_lastCpuMs = 0;
    double m_longestMs = 0;
    double m_longestCpuMs = 0;
};

} // namespace MapTestSupport
