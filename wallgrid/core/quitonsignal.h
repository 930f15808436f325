#pragma once

#include <QObject>

class QSocketNotifier;

namespace WALLGRID {

// Ends the event loop when the process gets SIGINT or SIGTERM, so that the singletons'
// destructors run (the business object disconnects and releases the SDK). The handler only
// writes a byte into a pipe; the quit happens on the GUI thread. No-op where there are no
// such signals.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace WALLGRID
