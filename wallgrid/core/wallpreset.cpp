/*
 * Turns wall presets into JSON and back, and works out what a recall must send. Incoming JSON goes
 * through Reader, which checks one member at a time and keeps only the first complaint, so
 * presetFromJson, screenFromJson and channelsFromJson can share one error string. presetOfWall
 * builds a preset from a layout report plus the channels this workstation remembers, and
 * planRecall compares a preset with the reported wall. Export wraps the presets in a format and
 * version envelope, and import keeps either every preset or none.
 */
#include "core/wallpreset.h"

#include "relaydesk.h"

#include <QJsonDocument>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <limits>

namespace WALLGRID {

namespace {

const QString kFileFormat = QStringLiteral("wallgrid-presets");
constexpr int kFileVersion = 1;
constexpr int kMaxNameLength = 100;

bool isSplitCount(int split)
{
    // Accepts only perfect squares up to 6 x 6, that is 1, 4, 9, 16, 25 or 36 panes: 9 matches at
    // side 3, while 8 passes all six sides without a match and is refused.
    for (int side = 1; side <= 6; ++side) {
        if (side * side == split)
            return true;
    }
    return false;
}

// Reads typed members; the first violation is kept, later reads yield defaults.
class Reader
{
public:
    // Failure is tracked only through *error, so if it is already non-empty when the reader is
    // built, every read returns its default.
    Reader(const QJsonObject& object, QString* error) : m_object(object), m_error(error) {}

    int integer(const char* key, int min, int max)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        const double number = value.toDouble();
        // The whole-number test compares the double with its int cast, so 2.5 fails because
        // int(2.5) is 2; a missing key is undefined and fails the isDouble test like a wrong type.
        if (ok() && (!value.isDouble() || number != int(number) || number < min || number > max))
            fail(QObject::tr("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(min).arg(max));
        return ok() ? int(number) : 0;
    }
    QString text(const char* key, int maxLength)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (ok() && (!value.isString() || value.toString().size() > maxLength))
            fail(QObject::tr("\"%1\" must be a text of at most %2 characters").arg(QLatin1String(key)).arg(maxLength));
        return ok() ? value.toString() : QString();
    }
    QJsonArray array(const char* key, int maxSize)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (ok() && (!value.isArray() || value.toArray().size() > maxSize))
            fail(QObject::tr("\"%1\" must be a list of at most %2 elements").arg(QLatin1String(key)).arg(maxSize));
        return ok() ? value.toArray() : QJsonArray();
    }
    bool ok() const { return m_error->isEmpty(); }
    void fail(const QString& error)
    {
        if (ok())
            *m_error = error;
    }

private:
    QJsonObject m_object;
    QString* m_error;
};

std::optional<PresetScreen> screenFromJson(const QJsonValue& json, int screens, QString* error)
{
    if (!json.isObject()) {
        *error = QObject::tr("a screen must be an object");
        return std::nullopt;
    }
    Reader reader(json.toObject(), error);
    PresetScreen screen;
    // The upper bound is the grid's screen count, so a preset for a 2 x 3 wall accepts screen
    // numbers 1 to 6.
    screen.screenNumber = reader.integer("screen", 1, screens);
    screen.split = reader.integer("split", 1, 36);
    if (reader.ok() && !isSplitCount(screen.split))
        reader.fail(QObject::tr("split %1 is not 1, 4, 9, 16, 25 or 36").arg(screen.split));
    // A missing or null "channels" marks the screen's channels as unknown; presetToJson writes
    // null for exactly that case, so the flag survives a round trip.
    const QJsonValue channels = json.toObject().value(QStringLiteral("channels"));
    screen.channelsKnown = !channels.isNull() && !channels.isUndefined();
    if (reader.ok() && screen.channelsKnown) {
        // channelsFromJson writes any complaint into the same *error, so a bad list turns
        // reader.ok() false and the screen is refused below.
        std::optional<QList<ChannelInfo>> list = channelsFromJson(channels, error);
        if (list)
            screen.channels = *list;
    }
    if (!reader.ok())
        return std::nullopt;
    return screen;
}

bool isPermutation(const QList<int>& order)
{
    // With n entries, n numbers all in 1..n and none repeated must be 1..n once each: [2, 1, 3]
    // passes, [1, 1, 3] and [0, 1, 2] do not, and an empty list passes.
    QSet<int> seen;
    for (int number : order) {
        if (number < 1 || number > order.size() || seen.contains(number))
            return false;
        seen.insert(number);
    }
    return true;
}

bool sameChannel(const ChannelInfo& a, const ChannelInfo& b)
{
    return a.deviceId == b.deviceId && a.channelIndex == b.channelIndex;
}

// The preset's channels as the channel list now has them; the others go to *leftOut.
QList<ChannelInfo> availableChannels(const PresetScreen& screen, const QList<ChannelInfo>& available,
                                     QStringList* leftOut)
{
    // Each kept channel is the entry from `available`, matched on device and index only, so its
    // name and group are those of the current list; the order follows the preset.
    QList<ChannelInfo> channels;
    for (const ChannelInfo& wanted : screen.channels) {
        const auto found = std::find_if(available.begin(), available.end(),
                                        [&](const ChannelInfo& c) { return sameChannel(c, wanted); });
        if (found == available.end())
            *leftOut << QObject::tr("channel \"%1\" of screen %2 (no longer in the channel list)")
                            .arg(wanted.channelName).arg(screen.screenNumber);
        else
            channels << *found;
    }
    return channels;
}

} // namespace

QJsonArray channelsToJson(const QList<ChannelInfo>& channels)
{
    QJsonArray array;
    for (const ChannelInfo& channel : channels)
        array.append(QJsonObject{{QStringLiteral("deviceId"), channel.deviceId},
                                 {QStringLiteral("channelIndex"), channel.channelIndex},
                                 {QStringLiteral("channelName"), channel.channelName},
                                 {QStringLiteral("groupUid"), channel.groupUid}});
    return array;
}

std::optional<QList<ChannelInfo>> channelsFromJson(const QJsonValue& json, QString* error)
{
    // The count is checked before any element is read; an empty array is valid and yields an empty
    // list.
    if (!json.isArray() || json.toArray().size() > RELAYDESK_MAX_CHANNELS) {
        *error = QObject::tr("\"channels\" must be a list of at most %1 channels").arg(int(RELAYDESK_MAX_CHANNELS));
        return std::nullopt;
    }
    QList<ChannelInfo> channels;
    for (const QJsonValue& value : json.toArray()) {
        // A non-object still gets a Reader over an empty object; the fail below then makes every
        // read return its default and the loop return nullopt.
        Reader reader(value.toObject(), error);
        if (!value.isObject())
            reader.fail(QObject::tr("a channel must be an object"));
        ChannelInfo channel;
        channel.deviceId = reader.text("deviceId", kMaxNameLength);
        channel.channelIndex = reader.integer("channelIndex", 0, std::numeric_limits<int>::max() - 1);
        channel.channelName = reader.text("channelName", kMaxNameLength);
        channel.groupUid = reader.text("groupUid", kMaxNameLength);
        if (!reader.ok())
            return std::nullopt;
        channels << channel;
    }
    return channels;
}

WallPreset presetOfWall(const QString& name, const MatrixCellsLayoutInfo& wall, const ScreenChannels& remembered)
{
    WallPreset preset;
    preset.name = name;
    preset.rows = wall.rows;
    preset.columns = wall.columns;
    preset.order = wall.screenNumbers;
    for (const ScreenSplitInfo& split : wall.screenSplits) {
        PresetScreen screen;
        screen.screenNumber = split.screenNumber;
        screen.split = split.splitCount;
        const auto memory = remembered.constFind(split.screenNumber);
        const QList<ChannelInfo> channels = memory == remembered.constEnd() ? QList<ChannelInfo>() : *memory;
        // Channels count as known only when the remembered list is as long as the count the report
        // gives: remembered 2 and reported 2 is known, remembered 3 and reported 2 is not, and no
        // memory with 0 reported is known and empty.
        screen.channelsKnown = channels.size() == split.channelCount;
        if (screen.channelsKnown)
            screen.channels = channels;
        preset.screens << screen;
    }
    return preset;
}

QJsonObject presetToJson(const WallPreset& preset)
{
    QJsonArray order;
    for (int number : preset.order)
        order.append(number);
    QJsonArray screens;
    for (const PresetScreen& screen : preset.screens) {
        // Unknown channels are written as null rather than an empty list, because an empty list
        // read back would clear the screen on recall.
        screens.append(QJsonObject{{QStringLiteral("screen"), screen.screenNumber},
                                   {QStringLiteral("split"), screen.split},
                                   {QStringLiteral("channels"), screen.channelsKnown ? QJsonValue(channelsToJson(screen.channels))
                                                                                     : QJsonValue(QJsonValue::Null)}});
    }
    return QJsonObject{{QStringLiteral("name"), preset.name},
                       {QStringLiteral("rows"), preset.rows},
                       {QStringLiteral("columns"), preset.columns},
                       {QStringLiteral("order"), order},
                       {QStringLiteral("screens"), screens}};
}

std::optional<WallPreset> presetFromJson(const QJsonObject& json, QString* error)
{
    // Reader judges success by the emptiness of *error, so a message left from an earlier call
    // would make every read fail.
    error->clear();
    Reader reader(json, error);
    WallPreset preset;
    // The length limit applies before trimming; a name of blanks only is empty after it and
    // refused.
    preset.name = reader.text("name", kMaxNameLength).trimmed();
    if (reader.ok() && preset.name.isEmpty())
        reader.fail(QObject::tr("a preset needs a name"));
    preset.rows = reader.integer("rows", 1, RELAYDESK_MAX_SCREENS);
    preset.columns = reader.integer("columns", 1, RELAYDESK_MAX_SCREENS);
    // After a failed rows or columns read both give 0, so screens is 0 and the arrays read below
    // come back empty.
    const int screens = preset.rows * preset.columns;
    if (reader.ok() && screens > RELAYDESK_MAX_SCREENS)
        reader.fail(QObject::tr("%1 x %2 is more than %3 screens").arg(preset.rows).arg(preset.columns).arg(int(RELAYDESK_MAX_SCREENS)));
    for (const QJsonValue& number : reader.array("order", screens))
        preset.order << (number.isDouble() ? number.toInt() : 0);
    // The order must cover every grid position: for a 2 x 2 grid, exactly four entries forming a
    // permutation of 1 to 4.
    if (reader.ok() && (preset.order.size() != screens || !isPermutation(preset.order)))
        reader.fail(QObject::tr("\"order\" must name each of the %1 screens once").arg(screens));
    QSet<int> seen;
    // At most one entry per screen, and fewer are allowed; planRecall goes only through the listed
    // screens.
    for (const QJsonValue& value : reader.array("screens", screens)) {
        const std::optional<PresetScreen> screen = screenFromJson(value, screens, error);
        if (!screen)
            break;
        if (seen.contains(screen->screenNumber)) {
            reader.fail(QObject::tr("screen %1 is listed twice").arg(screen->screenNumber));
            break;
        }
        seen.insert(screen->screenNumber);
        preset.screens << *screen;
    }
    if (!reader.ok())
        return std::nullopt;
    return preset;
}

QByteArray exportPresets(const QList<WallPreset>& presets)
{
    QJsonArray list;
    for (const WallPreset& preset : presets)
        list.append(presetToJson(preset));
    const QJsonObject file{{QStringLiteral("format"), kFileFormat},
                           {QStringLiteral("version"), kFileVersion},
                           {QStringLiteral("presets"), list}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

std::optional<QList<WallPreset>> importPresets(const QByteArray& file, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QObject::tr("The file is not a preset file: it is not valid JSON.");
        return std::nullopt;
    }
    const QJsonObject json = document.object();
    if (json.value(QStringLiteral("format")).toString() != kFileFormat
        || json.value(QStringLiteral("version")).toInt() != kFileVersion) {
        *error = QObject::tr("The file is not a Wallgrid preset file.");
        return std::nullopt;
    }
    const QJsonValue list = json.value(QStringLiteral("presets"));
    if (!list.isArray()) {
        *error = QObject::tr("The file holds no list of presets.");
        return std::nullopt;
    }
    QList<WallPreset> presets;
    QSet<QString> names;
    for (const QJsonValue& value : list.toArray()) {
        QString reason;
        std::optional<WallPreset> preset = presetFromJson(value.toObject(), &reason);
        if (preset && names.contains(preset->name))
            reason = QObject::tr("the name is used twice");
        if (!value.isObject() || !reason.isEmpty()) {
            *error = QObject::tr("Preset %1 of the file is damaged: %2").arg(presets.size() + 1).arg(reason);
            return std::nullopt;
        }
        names.insert(preset->name);
        presets << *preset;
    }
    return presets;
}

RecallPlan planRecall(const WallPreset& preset, const MatrixCellsLayoutInfo& wall,
                      const ScreenChannels& remembered, const QList<ChannelInfo>& available)
{
    RecallPlan plan;
    // The arrangement is applied only when the preset's grid holds as many screens as the wall: a
    // 2 x 3 preset fits a 3 x 2 wall of six screens and resizes it, while a 2 x 2 preset there is
    // left out.
    if (preset.rows * preset.columns == wall.screenNumbers.size()) {
        plan.setWallSize = preset.rows != wall.rows || preset.columns != wall.columns;
        plan.rows = preset.rows;
        plan.columns = preset.columns;
        // A new wall size may reset the order on the server: then it always goes too.
        if (plan.setWallSize || preset.order != wall.screenNumbers)
            plan.order = preset.order;
    } else {
        plan.leftOut << QObject::tr("the arrangement %1 x %2 (the wall has %3 screens)")
                            .arg(preset.rows).arg(preset.columns).arg(wall.screenNumbers.size());
    }
    QMap<int, ScreenSplitInfo> current;
    for (const ScreenSplitInfo& split : wall.screenSplits)
        current.insert(split.screenNumber, split);
    for (const PresetScreen& screen : preset.screens) {
        const auto now = current.constFind(screen.screenNumber);
        if (now == current.constEnd()) {
            plan.leftOut << QObject::tr("screen %1 (not on this wall)").arg(screen.screenNumber);
            continue;
        }
        // A new wall size may reset the splits on the server too.
        if (plan.setWallSize || now->splitCount != screen.split)
            plan.splits << qMakePair(screen.screenNumber, screen.split);
        if (!screen.channelsKnown)
            continue;
        // Channels no longer in the list are dropped here and named in leftOut, so the screen gets
        // only what can still be shown.
        const QList<ChannelInfo> channels = availableChannels(screen, available, &plan.leftOut);
        const auto memory = remembered.constFind(screen.screenNumber);
        // The memory describes the screen only when its count matches the report's, or, with no
        // memory, when the report shows no channels.
        const bool known = memory != remembered.constEnd() ? memory->size() == now->channelCount : now->channelCount == 0;
        // Sending is skipped only when the memory holds and equals the filtered list: preset [A,
        // B] with B gone becomes [A], and memory [A] with a reported count of 1 sends nothing.
        const bool same = known && (memory != remembered.constEnd() ? *memory == channels : channels.isEmpty());
        if (!same)
            plan.channels << qMakePair(screen.screenNumber, channels);
    }
    return plan;
}

} // namespace WALLGRID
