/*
 * Models one simulated wall: a rows-by-columns grid, the order in which screens fill its
 * positions, each screen's split and channel list, and four flags. apply dispatches an operation
 * to one setter; each setter reads its fields through MessageFields, checks ranges and assigns
 * only on success, and apply restores the earlier copy on any error. fromJson builds a fresh state
 * through the same setters, so a state file is held to the rules of wire messages, and replaces
 * *this only when everything passes. toJson gives the full state, layoutMessage a summary in grid
 * order.
 */
#include "wallstate.h"

#include "relaydesk.h"
#include "relaydeskwire.h"

#include <QJsonArray>

#include <cmath>

namespace relaydesk {

namespace {

// Texts arrive converted from the SDK's local 8-bit fields; allow the widest conversion.
constexpr int textBytes(int fieldSize) { return 3 * (fieldSize - 1); }

bool isSplitCount(int split)
{
    // Rounding the root to the nearest integer absorbs floating-point error: 9 gives side 3 and
    // passes, while 8 gives 2.83, rounded to 3, and 9 is not 8, so it fails.
    const int side = int(std::lround(std::sqrt(double(split))));
    return side >= 1 && side <= 6 && side * side == split;
}

QString checkScreenIndex(MessageFields& fields, int screens, int* index)
{
    *index = fields.integer("screen", 0, screens - 1);
    // Returns the accumulated error of fields, which may stem from an earlier field rather than
    // the index.
    return fields.error();
}

} // namespace

// One default screen per count, then the identity order and split 4 through resetLayout.
WallState::WallState(int screens, int rows, int columns)
    : m_screens(screens)
{
    resetLayout(rows, columns);
}

QString WallState::checkSize(int screens, int rows, int columns)
{
    if (screens < 1 || screens > maxScreens)
        return QStringLiteral("screen count must be 1 to %1").arg(maxScreens);
    // Rows and columns must multiply to exactly the screen count: 12 screens allow 3 x 4 or 2 x 6,
    // not 2 x 5.
    if (rows < 1 || columns < 1 || rows * columns != screens)
        return QStringLiteral("%1 x %2 does not make a wall of %3 screens").arg(rows).arg(columns).arg(screens);
    return QString();
}

QPair<int, int> WallState::defaultSize(int screens)
{
    // Picks the largest divisor not above the square root: for 12, r = 1, 2, 3 all divide, giving
    // 3 x 4; a prime such as 7 gives 1 x 7.
    int rows = 1;
    for (int r = 1; r * r <= screens; ++r) {
        if (screens % r == 0)
            rows = r;
    }
    return qMakePair(rows, screens / rows);
}

void WallState::resetLayout(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    // Every size change brings back the identity order and split 4 on every screen; channel lists
    // are kept.
    m_order.resize(m_screens.size());
    for (int i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    for (Screen& screen : m_screens)
        screen.split = 4;
}

QJsonObject WallState::toJson() const
{
    QJsonArray order;
    for (int index : m_order)
        order.append(index);
    QJsonArray screens;
    for (int i = 0; i < m_screens.size(); ++i) {
        QJsonArray channels;
        for (const Channel& channel : m_screens[i].channels) {
            channels.append(QJsonObject{{QStringLiteral("name"), channel.name},
                                        {QStringLiteral("deviceId"), channel.deviceId},
                                        {QStringLiteral("channel"), channel.channel},
                                        {QStringLiteral("position"), channel.position},
                                        {QStringLiteral("stream"), channel.stream},
                                        {QStringLiteral("invoker"), channel.invoker}});
        }
        screens.append(QJsonObject{{QStringLiteral("screen"), i},
                                   {QStringLiteral("split"), m_screens[i].split},
                                   {QStringLiteral("channels"), channels}});
    }
    return QJsonObject{{QStringLiteral("screenCount"), m_screens.size()},
                       {QStringLiteral("rows"), m_rows},
                       {QStringLiteral("columns"), m_columns},
                       {QStringLiteral("order"), order},
                       {QStringLiteral("arrangeMode"), m_arrangeMode},
                       {QStringLiteral("enabled"), m_enabled},
                       {QStringLiteral("batchMode"), m_batchMode},
                       {QStringLiteral("identify"), m_identify},
                       {QStringLiteral("screens"), screens}};
}

QString WallState::fromJson(const QJsonObject& json)
{
    MessageFields fields(json);
    const int count = fields.integer("screenCount", 1, maxScreens);
    // Built as a 1 x count wall and then given the file's rows and columns; *this stays untouched
    // until every check has passed.
    WallState state(count, 1, count);
    state.m_rows = fields.integer("rows", 1, maxScreens);
    state.m_columns = fields.integer("columns", 1, maxScreens);
    // checkSize runs only when the fields read so far were valid, so the first error is the one
    // reported.
    if (fields.ok())
        fields.fail(checkSize(count, state.m_rows, state.m_columns));
    state.m_arrangeMode = fields.boolean("arrangeMode");
    state.m_enabled = fields.boolean("enabled");
    state.m_batchMode = fields.boolean("batchMode");
    state.m_identify = fields.boolean("identify");
    if (!fields.ok())
        return fields.error();

    // The order is wrapped in a message of its own, so setScreenOrder checks it exactly as it
    // checks a client's request.
    QJsonObject orderMessage{{QStringLiteral("order"), json.value(QStringLiteral("order"))}};
    if (const QString error = state.setScreenOrder(orderMessage); !error.isEmpty())
        return error;
    const QJsonArray screens = fields.array("screens", count);
    // Exactly one entry per screen; no more than count are read.
    if (fields.ok() && screens.size() != count)
        fields.fail(QStringLiteral("\"screens\" must list every screen"));
    for (int i = 0; i < screens.size() && fields.ok(); ++i) {
        QJsonObject screen = screens.at(i).toObject();
        // The screen index comes from the entry's position in the array and overrides any "screen"
        // the entry carries.
        screen.insert(QStringLiteral("screen"), i);
        if (const QString error = state.splitScreen(screen); !error.isEmpty())
            return error;
        if (const QString error = state.setScreenChannels(screen); !error.isEmpty())
            return error;
    }
    // Only past this check is *this replaced, so a bad file leaves the current wall as it was.
    if (!fields.ok())
        return fields.error();
    *this = state;
    return QString();
}

QJsonObject WallState::layoutMessage() const
{
    QJsonArray screens;
    // Walks grid positions, so entry 0 is the screen at position 0; each entry reports how many
    // channels the screen has, not the channels.
    for (int position = 0; position < m_order.size(); ++position) {
        const int index = m_order[position];
        screens.append(QJsonObject{{QStringLiteral("screen"), index},
                                   {QStringLiteral("split"), m_screens[index].split},
                                   {QStringLiteral("channels"), m_screens[index].channels.size()}});
    }
    return QJsonObject{{QStringLiteral("op"), QStringLiteral("layout")},
                       {QStringLiteral("screenTotal"), m_screens.size()},
                       {QStringLiteral("rows"), m_rows},
                       {QStringLiteral("columns"), m_columns},
                       {QStringLiteral("arrangeMode"), m_arrangeMode},
                       {QStringLiteral("enabled"), m_enabled},
                       {QStringLiteral("batchMode"), m_batchMode},
                       {QStringLiteral("identify"), m_identify},
                       {QStringLiteral("screens"), screens}};
}

QString WallState::apply(const QJsonObject& message, bool* changed)
{
    const QString op = message.value(QStringLiteral("op")).toString();
    // Copied before dispatch, so an operation that fails part-way is undone as a whole.
    const WallState before = *this;
    QString error;
    if (op == QLatin1String("setWallSize"))
        error = setWallSize(message);
    else if (op == QLatin1String("setScreenOrder"))
        error = setScreenOrder(message);
    else if (op == QLatin1String("setArrangeMode"))
        error = setFlag(message, &m_arrangeMode);
    else if (op == QLatin1String("setBatchUpdate"))
        error = setFlag(message, &m_batchMode);
    else if (op == QLatin1String("identifyScreens"))
        error = setFlag(message, &m_identify);
    else if (op == QLatin1String("setWallEnabled"))
        error = setWallEnabled(message);
    else if (op == QLatin1String("splitScreen"))
        error = splitScreen(message);
    else if (op == QLatin1String("setScreenChannels"))
        error = setScreenChannels(message);
    else if (op == QLatin1String("clearScreenChannels"))
        error = clearScreenChannels(message);
    else
        error = QStringLiteral("unknown operation \"%1\"").arg(op);
    // changed is also false for an operation that sets what was already there, such as
    // setArrangeMode on while it is on; the server then neither saves nor pushes.
    if (!error.isEmpty())
        *this = before;
    // Cheap in the usual case: what the operation left alone is still shared with `before`.
    *changed = error.isEmpty() && *this != before;
    return error;
}

bool WallState::operator==(const WallState& other) const
{
    return m_rows == other.m_rows && m_columns == other.m_columns && m_order == other.m_order
           && m_screens == other.m_screens && m_arrangeMode == other.m_arrangeMode
           && m_enabled == other.m_enabled && m_batchMode == other.m_batchMode
           && m_identify == other.m_identify;
}

bool WallState::Channel::operator==(const Channel& other) const
{
    return name == other.name && deviceId == other.deviceId && invoker == other.invoker
           && channel == other.channel && position == other.position && stream == other.stream;
}

bool WallState::Screen::operator==(const Screen& other) const
{
    return split == other.split && channels == other.channels;
}

QString WallState::setWallSize(const QJsonObject& message)
{
    MessageFields fields(message);
    const int rows = fields.integer("rows", 1, maxScreens);
    const int columns = fields.integer("columns", 1, maxScreens);
    if (!fields.ok())
        return fields.error();
    if (const QString error = checkSize(m_screens.size(), rows, columns); !error.isEmpty())
        return error;
    // Even the current size passes and resets order and splits, so changed alone tells whether
    // anything differed.
    resetLayout(rows, columns);
    return QString();
}

QString WallState::setScreenOrder(const QJsonObject& message)
{
    MessageFields fields(message);
    // A shorter list orders the first grid positions; the screens it leaves out follow in
    // screen order (a client may send fewer than the wall has).
    const QJsonArray order = fields.array("order", m_screens.size());
    QVector<int> indexes;
    QVector<bool> seen(m_screens.size(), false);
    for (int i = 0; i < order.size() && fields.ok(); ++i) {
        MessageFields element(QJsonObject{{QStringLiteral("screen"), order.at(i)}});
        int index = 0;
        // The range check comes first, so seen is only indexed with a valid screen; a duplicate
        // such as [1, 1] fails on its second entry.
        if (!checkScreenIndex(element, m_screens.size(), &index).isEmpty() || seen[index])
            fields.fail(QStringLiteral("\"order\" must name each screen once"));
        else
            seen[index] = true;
        indexes.append(index);
    }
    if (!fields.ok())
        return fields.error();
    // With 4 screens, order [2, 0] gives indexes [2, 0, 1, 3].
    for (int index = 0; index < seen.size(); ++index) {
        if (!seen[index])
            indexes.append(index);
    }
    m_order = indexes;
    return QString();
}

QString WallState::setFlag(const QJsonObject& message, bool* flag)
{
    MessageFields fields(message);
    const bool on = fields.boolean("on");
    if (fields.ok())
        *flag = on;
    return fields.error();
}

QString WallState::setWallEnabled(const QJsonObject& message)
{
    MessageFields fields(message);
    // Only wall 0 is accepted.
    fields.integer("wall", 0, 0); // one wall per server
    const bool enabled = fields.boolean("enabled");
    if (fields.ok())
        m_enabled = enabled;
    return fields.error();
}

QString WallState::splitScreen(const QJsonObject& message)
{
    MessageFields fields(message);
    int index = 0;
    checkScreenIndex(fields, m_screens.size(), &index);
    // The range 1 to 36 is checked first, then isSplitCount keeps only the squares.
    const int split = fields.integer("split", 1, 36);
    if (fields.ok() && !isSplitCount(split))
        fields.fail(QStringLiteral("split %1 is not 1, 4, 9, 16, 25 or 36").arg(split));
    if (fields.ok())
        m_screens[index].split = split;
    return fields.error();
}

QString WallState::setScreenChannels(const QJsonObject& message)
{
    MessageFields fields(message);
    int index = 0;
    checkScreenIndex(fields, m_screens.size(), &index);
    // Up to RELAYDESK_MAX_CHANNELS entries, each checked in its own MessageFields.
    const QJsonArray list = fields.array("channels", RELAYDESK_MAX_CHANNELS);
    QList<Channel> channels;
    for (int i = 0; i < list.size() && fields.ok(); ++i) {
        MessageFields entry(list.at(i).toObject());
        Channel channel;
        // textBytes keeps one byte of the field for its terminator and allows three UTF-8 bytes
        // for each other local byte: a 33-byte field allows 96 bytes.
        channel.name = entry.text("name", textBytes(RELAYDESK_CHANNEL_NAME_SIZE));
        channel.deviceId = entry.text("deviceId", textBytes(RELAYDESK_DEVICE_ID_SIZE));
        channel.invoker = entry.text("invoker", textBytes(RELAYDESK_INVOKER_NAME_SIZE));
        channel.channel = entry.integer("channel", 1, 1 << 20);
        channel.position = entry.integer("position", 1, RELAYDESK_MAX_CHANNELS);
        channel.stream = entry.integer("stream", 0, 15);
        // The entry's error is prefixed with its 1-based number, for instance "channel 3: ...".
        if (!entry.ok())
            fields.fail(QStringLiteral("channel %1: %2").arg(i + 1).arg(entry.error()));
        channels.append(channel);
    }
    // The new list replaces the screen's channels as a whole; an empty list clears them.
    if (fields.ok())
        m_screens[index].channels = channels;
    return fields.error();
}

QString WallState::clearScreenChannels(const QJsonObject& message)
{
    MessageFields fields(message);
    int index = 0;
    checkScreenIndex(fields, m_screens.size(), &index);
    fields.integer("flags", 0, 0); // 0: the whole screen; no other kind is defined
    if (fields.ok())
        m_screens[index].channels.clear();
    return fields.error();
}

} // namespace relaydesk
