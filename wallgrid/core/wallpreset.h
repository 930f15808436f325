#pragma once

#include "chanbook.h"
#include "core/wallgridrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace WALLGRID {

// What one screen of a saved wall shows.
struct PresetScreen
{
    int screenNumber = -1; // 1-based
    int split = 1;
    // The channels are known only where the server's count matches what this workstation
    // put there; a screen changed elsewhere keeps whatever it shows when recalled.
    bool channelsKnown = false;
    QList<ChannelInfo> channels;
};

// A whole wall set-up, recalled with one action: arrangement, splits and channels.
struct WallPreset
{
    QString name;
    int rows = 0;
    int columns = 0;
    QList<int> order; // screen number at each grid position, row by row
    QList<PresetScreen> screens;
};

// Remembered channels per screen number: what this workstation last sent there.
using ScreenChannels = QMap<int, QList<ChannelInfo>>;

// The wall as the report shows it, with the channels this workstation remembers.
WallPreset presetOfWall(const QString& name, const MatrixCellsLayoutInfo& wall, const ScreenChannels& remembered);

QJsonArray channelsToJson(const QList<ChannelInfo>& channels);
std::optional<QList<ChannelInfo>> channelsFromJson(const QJsonValue& json, QString* error);

QJsonObject presetToJson(const WallPreset& preset);
// Refuses anything that is not a whole, consistent preset; *error says why.
std::optional<WallPreset> presetFromJson(const QJsonObject& json, QString* error);

// A file of presets to carry to another workstation.
QByteArray exportPresets(const QList<WallPreset>& presets);
// All or nothing: an empty result and *error for a file that is not one of ours.
std::optional<QList<WallPreset>> importPresets(const QByteArray& file, QString* error);

// What recalling a preset sends, computed against the wall as last reported.
struct RecallPlan
{
    bool setWallSize = false;
    int rows = 0;
    int columns = 0;
    QList<int> order;                       // empty: the arrangement stays
    QList<QPair<int, int>> splits;          // screen number, split
    QList<QPair<int, QList<ChannelInfo>>> channels; // screen number, channels (empty: clear)
    QStringList leftOut;                    // what did not fit, for the operator

    bool isEmpty() const { return !setWallSize && order.isEmpty() && splits.isEmpty() && channels.isEmpty(); }
};

// Only what differs is sent. A preset made for another wall is recalled as far as it fits:
// the arrangement only onto as many screens, screens the wall lacks are left out, and so
// are channels no longer in the channel list (`available`).
RecallPlan planRecall(const WallPreset& preset, const MatrixCellsLayoutInfo& wall,
                      const ScreenChannels& remembered, const QList<ChannelInfo>& available);

} // namespace WALLGRID
