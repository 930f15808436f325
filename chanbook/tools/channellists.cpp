/*
 * Generates demo channel lists, compares lists regardless of order, recovers a demo list's version
 * from its names, and parses the JSON input format into a ChannelList. demoChannelList appends a "
 * (vN)" mark to every name, and demoListVersion reads N back from the first group's name, or the
 * first channel's name when there are no groups. channelListFromJson checks each array through
 * readArray, using per-record readers built from readString and readInt. Errors are prefixed with
 * the entry's position, such as "groups[0]: ".
 */
#include "channellists.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace WALLGRID {

namespace {

QString versionMark(int version)
{
    // A version of 0 or below gives no mark; 7 gives " (v7)".
    return version > 0 ? QStringLiteral(" (v%1)").arg(version) : QString();
}

QString groupUidOf(int group)
{
    return QStringLiteral("group-%1").arg(group);
}

QString demoGroupName(int group)
{
    static const QStringList cities = {QStringLiteral("北京"), QStringLiteral("上海"),
                                       QStringLiteral("广州"), QStringLiteral("深圳"),
                                       QStringLiteral("杭州"), QStringLiteral("南京"),
                                       QStringLiteral("成都"), QStringLiteral("武汉")};
    // Even groups take a city from the 8-entry list at index group / 2 % 8, so group 2 and group
    // 18 both use index 1, followed by the group number. Odd groups get "Site N".
    return group % 2 == 0 ? QStringLiteral("%1监控中心%2").arg(cities.at(group / 2 % cities.size())).arg(group)
                          : QStringLiteral("Site %1").arg(group);
}

QString demoChannelName(int channel)
{
    switch (channel % 3) {
    case 0: return QStringLiteral("摄像机%1").arg(channel + 1);
    case 1: return QStringLiteral("Camera %1").arg(channel + 1);
    // This third kind mixes quotes, an ampersand, angle brackets and Chinese text, which tests
    // escaping in the written file.
    default: return QStringLiteral("Gate \"%1\" & <Yard> 门口").arg(channel + 1);
    }
}

} // namespace

ChannelList demoChannelList(int groups, int channelsPerGroup, int version)
{
    const QString mark = versionMark(version);
    // The channel count grows by version % 3: version 4 with 5 per group gives 6 channels per
    // group, so neighbouring versions differ in size.
    const int channelCount = channelsPerGroup + (version > 0 ? version % 3 : 0);
    ChannelList list;
    // Groups are listed from the highest number down, so each child comes before its parent. A
    // group g ≥ 3 has parent (g - 3) / 4: groups 3 to 6 go under 0, and 7 to 10 under 1.
    for (int group = groups - 1; group >= 0; --group) {
        const QString parent = group < 3 ? QString() : groupUidOf((group - 3) / 4);
        list.groups.append(GroupInfo{groupUidOf(group), demoGroupName(group) + mark, parent});
    }
    for (int group = 0; group < groups; ++group) {
        for (int channel = 0; channel < channelCount; ++channel) {
            // Four channels share a device: channels 0 to 3 are on dev-G-0 with indexes 1 to 4,
            // and channels 4 to 7 are on dev-G-1.
            list.channels.append(ChannelInfo{QStringLiteral("dev-%1-%2").arg(group).arg(channel / 4),
                                             channel % 4 + 1, demoChannelName(channel) + mark,
                                             groupUidOf(group)});
        }
    }
    return list;
}

namespace {

// Sorts a copy: groups by uid only, channels by groupUid, deviceId, channelIndex, then
// channelName.
ChannelList sortedByUid(ChannelList list)
{
    std::sort(list.groups.begin(), list.groups.end(),
              [](const GroupInfo& a, const GroupInfo& b) { return a.groupUid < b.groupUid; });
    std::sort(list.channels.begin(), list.channels.end(), [](const ChannelInfo& a, const ChannelInfo& b) {
        return std::tie(a.groupUid, a.deviceId, a.channelIndex, a.channelName)
             < std::tie(b.groupUid, b.deviceId, b.channelIndex, b.channelName);
    });
    return list;
}

} // namespace

// Compares sorted copies of both lists, so order is ignored but the number of records still
// counts.
bool sameContent(const ChannelList& a, const ChannelList& b)
{
    const ChannelList sa = sortedByUid(a);
    const ChannelList sb = sortedByUid(b);
    return sa.groups == sb.groups && sa.channels == sb.channels;
}

int demoListVersion(const ChannelList& list)
{
    // Matches the mark only at the very end of the name.
    static const QRegularExpression mark(QStringLiteral(" \\(v(\\d+)\\)$"));
    const QString name = !list.groups.isEmpty() ? list.groups.first().groupName
                       : !list.channels.isEmpty() ? list.channels.first().channelName
                                                  : QString();
    const QRegularExpressionMatch match = mark.match(name);
    // Returns 0 when both lists are empty or the name has no mark.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

namespace {

// Reads the array `key` of `root` (absent = empty) entry by entry through `read`.
template <typename Record, typename Read>
bool readArray(const QJsonObject& root, const QString& key, QList<Record>& records, QString& error, Read read)
{
    // An absent key leaves records unchanged and succeeds.
    const QJsonValue value = root.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isArray()) {
        error = QStringLiteral("\"%1\" must be an array").arg(key);
        return false;
    }
    const QJsonArray entries = value.toArray();
    for (int i = 0; i < entries.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!entries.at(i).isObject()) {
            error = where + QStringLiteral(" must be an object");
            return false;
        }
        // The reader fills a default-constructed record. On failure the error gains the position,
        // for example "channels[0]: \"channelIndex\" must be an integer".
        Record record;
        if (!read(entries.at(i).toObject(), record, error)) {
            // The failing entry is not appended, but earlier entries stay in records.
            error = where + QStringLiteral(": ") + error;
            return false;
        }
        records.append(record);
    }
    return true;
}

bool readString(const QJsonObject& object, const QString& key, QString& out, QString& error, bool optional = false)
{
    const QJsonValue value = object.value(key);
    // Only an absent key is optional; a present value that is not a string, null included, fails.
    if (optional && value.isUndefined())
        return true;
    if (!value.isString()) {
        error = QStringLiteral("\"%1\" must be a string").arg(key);
        return false;
    }
    out = value.toString();
    return true;
}

bool readInt(const QJsonObject& object, const QString& key, int& out, QString& error)
{
    // Non-numbers, including an absent key, yield the NaN default, and NaN fails every comparison.
    // A value like 1.5 fails the trunc test.
    const double number = object.value(key).toDouble(std::nan(""));
    if (!(std::trunc(number) == number && number >= std::numeric_limits<int>::min()
          && number <= std::numeric_limits<int>::max())) {
        error = QStringLiteral("\"%1\" must be an integer").arg(key);
        return false;
    }
    // The range check above makes this conversion exact.
    out = int(number);
    return true;
}

} // namespace

bool channelListFromJson(const QByteArray& json, ChannelList& list, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the top level must be an object");
        return false;
    }
    const QJsonObject root = document.object();
    // Reset only once the top level is known to be an object. After a later failure the list may
    // be partly filled, so callers must check the result.
    list = ChannelList();
    // Groups are read first, and the && skips channels once groups fail, so only the first error
    // is reported.
    return readArray(root, QStringLiteral("groups"), list.groups, error,
                     [](const QJsonObject& object, GroupInfo& group, QString& error) {
                         return readString(object, QStringLiteral("groupUid"), group.groupUid, error)
                             && readString(object, QStringLiteral("groupName"), group.groupName, error)
                             && readString(object, QStringLiteral("parentGroupUid"), group.parentGroupUid, error, true);
                     })
        && readArray(root, QStringLiteral("channels"), list.channels, error,
                     [](const QJsonObject& object, ChannelInfo& channel, QString& error) {
                         return readString(object, QStringLiteral("deviceId"), channel.deviceId, error)
                             && readInt(object, QStringLiteral("channelIndex"), channel.channelIndex, error)
                             && readString(object, QStringLiteral("channelName"), channel.channelName, error)
                             && readString(object, QStringLiteral("groupUid"), channel.groupUid, error);
                     });
}

} // namespace WALLGRID
