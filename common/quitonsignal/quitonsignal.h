#pragma once

#include <QObject>

class QSocketNotifier;

namespace ZOCOMMON {

// Ends the event loop when the process gets SIGINT or SIGTERM, so that main returns and the
// destructors run (Wallgrid disconnects and releases the SDK, the simulator writes its
// pending state). The handler only writes a byte into a pipe; the quit happens on the main
// thread. No-op where there are no such signals.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace ZOCOMMON
