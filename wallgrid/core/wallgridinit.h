#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class QtSingleApplication;

namespace WALLGRID {

// Start-up of the program: translation and style sheet (constructor), the start sequence
// (startApplication), and for the rest of the run, who invoked the program.
class WallgridInit : public QObject, public ZOCOMMON::ZoSingleton<WallgridInit>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<WallgridInit>;

public:
    static const QString applicationId;       // single-instance id
    static const QString raiseWindowMessage;  // "raise_window_noop"

    // Runs the start sequence. Yields the exit code when the process should end at once:
    // 0 for a wrong argument count or when another instance took over, 1 when this one could
    // not tell whether another runs (the operator is told why); nothing when the window shows.
    std::optional<int> startApplication(QtSingleApplication& app);

    // (invoker name, invoker platform name) from the command line; each empty one is
    // replaced by a fresh random UUID text, so it differs from call to call.
    QPair<QString, QString> invokerInfo() const;

private:
    WallgridInit();
};

} // namespace WALLGRID
