#pragma once

#include "core/wallpreset.h"

#include <QObject>

class QTimer;

namespace WALLGRID {

// Recalls a preset on the connected server. The wall is asked for first, so that what
// differs is computed against the wall as it stands now (another workstation may have
// changed it); then the differences go out as one batch, and the wall is asked for again,
// so that the grid shows the result whether or not the server pushes its reports.
class PresetRecall : public QObject
{
    Q_OBJECT

public:
    static constexpr int answerTimeoutMs = 5000;

    explicit PresetRecall(QObject* parent = nullptr);

    // `available`: the channel list as it is now; channels of the preset not in it are
    // left out. A recall still waiting for the wall is replaced.
    void recall(const WallPreset& preset, const QList<ChannelInfo>& available);
    bool isPending() const;

signals:
    // Sent; `leftOut` names what did not fit this wall (empty when everything did).
    void signalRecalled(const QString& presetName, const QStringList& leftOut);
    // The server did not answer, or the connection ended first.
    void signalRecallFailed(const QString& presetName);

private:
    void slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& wall);
    void fail();

    bool m_pending = false;
    WallPreset m_preset;
    QList<ChannelInfo> m_available;
    QTimer* m_answerTimer;
};

} // namespace WALLGRID
