#pragma once

#include "core/wallgridrecords.h"
#include "zosingleton.h"

#include <QObject>

namespace WALLGRID {

// Process-wide notification hub. Widgets that do not know each other, and the SDK
// callbacks, announce events here; commands go straight to WallgridBusiness instead.
// signalServerConnectState may be emitted on the SDK's thread and arrive queued on the GUI
// thread; signalMatrixCellsLayoutInfo is emitted on the GUI thread with the newest report.
class WallgridSignals : public QObject, public ZOCOMMON::ZoSingleton<WallgridSignals>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<WallgridSignals>;

signals:
    void signalServerSelChanged(const QString& serverName);
    void signalUpdateServerLabelInfo(const QString& serverName);
    void signalServerConnectState(const QString& serverName, bool connectOK);
    void signalDisconnectServer(const QString& serverName);
    void signalMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& matrixCellsLayoutInfo);
    void signalRecoverToInitial();
    // The connected server would not carry out an operation (GUI thread): its name on the
    // wire and the server's reason.
    void signalServerRefused(const QString& serverName, const QString& request, const QString& reason);

private:
    WallgridSignals();
};

} // namespace WALLGRID
