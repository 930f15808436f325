#pragma once

#include "core/wallpreset.h"

#include <QObject>

class QTimer;

namespace WALLGRID {

// Saves and recalls the connected server's presets. Each action first asks the server for
// its wall, so that it works on the wall as it stands now (another workstation may have
// changed it, and a server need not report changes on its own). A recall then sends what
// differs as one batch and asks again, so that the grid shows the result on any server.
class WallPresetFlow : public QObject
{
    Q_OBJECT

public:
    static constexpr int answerTimeoutMs = 5000;
    // Reports the server pushed before it took the question may come first: the newest
    // report this long after the first one is the wall (the answer comes right behind).
    static constexpr int settleMs = 150;

    explicit WallPresetFlow(QObject* parent = nullptr);

    // Saves the wall under `name`, replacing a preset of that name.
    void save(const QString& name);
    // `available`: the channel list as it is now; channels of the preset not in it are
    // left out.
    void recall(const WallPreset& preset, const QList<ChannelInfo>& available);
    // An action waiting for the server's wall; a new action replaces it.
    bool isPending() const;

signals:
    // `withoutChannels`: screens changed elsewhere, whose channels the preset leaves as
    // they are when recalled. `stored` is false when the database refused the write.
    void signalSaved(const QString& presetName, bool stored, const QList<int>& withoutChannels);
    // Sent; `leftOut` names what did not fit this wall (empty when everything did).
    void signalRecalled(const QString& presetName, const QStringList& leftOut);
    // The server did not answer, or the connection ended first.
    void signalFailed(const QString& presetName);

private:
    enum class Action { Save, Recall };

    void ask(Action action);
    void slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& wall);
    void act();
    void saveOn(const MatrixCellsLayoutInfo& wall);
    void recallOn(const MatrixCellsLayoutInfo& wall);
    void fail();

    Action m_action = Action::Save;
    bool m_asked = false;
    WallPreset m_preset;
    QList<ChannelInfo> m_available;
    QTimer* m_answerTimer;
    QTimer* m_settleTimer;
    MatrixCellsLayoutInfo m_wall; // the newest report since the question
};

} // namespace WALLGRID
