/*
 * Helpers the map tests share: they make a list of stores the host's open set, reach a dialog's
 * web view, write small HTML pages whose initStores records its calls, and measure how long the
 * event loop goes without turning. The recorder page keeps its call count in window.name, so
 * recordedCalls still reads it after the view reloads the page.
 */
#include "maptestsupport.h"

#include "basicdata.h"
#include "storedata.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWidget>

#include <algorithm>
#include <ctime>

namespace MapTestSupport {

using namespace TERN_DATA_MODULE;

void openStores(const QVector<Tern_StoreInfo>& stores)
{
    // The directory is replaced and every store open before is closed, so only `stores` end up
    // open, in their order.
    BasicData::_instance().setRecords(stores, {}, {});
    StoreData& opened = StoreData::_instance();
    opened.closeAllStores();
    for (const Tern_StoreInfo& info : stores)
        opened.openStore(info.storeGuid);
}

Tern_StoreInfo store(const QString& guid, const QString& name, double lng, double lat)
{
    Tern_StoreInfo info;
    info.storeGuid = guid;
    info.storeName = name;
    info.address = QStringLiteral("address of ") + name;
    info.longitude = lng;
    info.latitude = lat;
    return info;
}

TERN_BASE_MODULE::MapViewer* mapViewer(QWidget* dialog)
{
    return dialog->findChild<TERN_BASE_MODULE::MapViewer*>(QStringLiteral("mapViewer"));
}

bool waitForLoad(TERN_BASE_MODULE::MapViewer* viewer, int timeoutMs)
{
    QSignalSpy loaded(viewer, &TERN_BASE_MODULE::MapViewer::loadFinished);
    // The spy exists before the wait, so only a loadFinished emitted after this call counts; its
    // first emission's bool argument is the result.
    return loaded.wait(timeoutMs) && loaded.first().first().toBool();
}

QVariant evaluate(TERN_BASE_MODULE::MapViewer* viewer, const QString& script)
{
    return viewer->page()->mainFrame()->evaluateJavaScript(script);
}

static QUrl writePage(const QString& dir, const QString& name, const QByteArray& extraScript)
{
    const QString path = QDir(dir).filePath(name);
    QFile page(path);
    // A file that cannot be written gives an empty QUrl.
    if (!page.open(QIODevice::WriteOnly))
        return {};
    page.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script>\n"
               "var received = [];\n"
               "function initStores() {\n"
               "    received.push(Array.prototype.slice.call(arguments));\n"
               "    window.name = String(Number(window.name || 0) + 1);\n"
               "}\n"
               + extraScript + "</script></head><body></body></html>\n");
    return QUrl::fromLocalFile(path);
}

QUrl writeRecorderPage(const QString& dir)
{
    return writePage(dir, QStringLiteral("recorder.html"), {});
}

QUrl writeFailingPage(const QString& dir)
{
    return writePage(dir, QStringLiteral("failing.html"), "window.stop();\n");
}

int recordedCalls(TERN_BASE_MODULE::MapViewer* viewer)
{
    return evaluate(viewer, QStringLiteral("Number(window.name || 0)")).toInt();
}

static double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds to milliseconds: 2 s and 500000 ns give 2000 + 0.5 = 2000.5.
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

EventLoopWatch::EventLoopWatch()
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
    m_sinceLast.start();
    m_lastCpuMs = threadCpuMs();
    // A precise 1 ms timer fires on nearly every turn of the loop, so a long gap between ticks is
    // a stretch the loop was held.
    m_ticker.start(1);
}

void EventLoopWatch::tick()
{
    const double cpu = threadCpuMs();
    // Both gaps since the previous tick are weighed against the maxima before the reference points
    // move on to this tick.
    m_longestMs = std::max(m_longestMs, m_sinceLast.nsecsElapsed() / 1e6);
    m_longestCpuMs = std::max(m_longestCpuMs, cpu - m_lastCpuMs);
    m_sinceLast.start();
    m_lastCpuMs = cpu;
}

} // namespace MapTestSupport
