// Local time inside a signal handler. localtime_r may lock and read time-zone files, so the
// offsets from UTC are noted beforehand: the one in force at start-up and each daylight
// saving change in the year after it. A crash later than that uses the last offset noted.
#include "crashdump.h"

#include <climits>

namespace WALLGRID {

namespace {

struct OffsetChange
{
    time_t from;
    long offset; // seconds east of UTC
};

constexpr int kMaxChanges = 8;
constexpr time_t kDay = 24 * 60 * 60;
constexpr int kDaysAhead = 400;

OffsetChange g_changes[kMaxChanges] = {{LONG_MIN, 0}};
int g_changeCount = 1;

long offsetAt(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

// The first second after `before` at which the offset is no longer `oldOffset`.
time_t findChange(time_t before, time_t after, long oldOffset)
{
    while (after - before > 1) {
        const time_t middle = before + (after - before) / 2;
        if (offsetAt(middle) == oldOffset)
            before = middle;
        else
            after = middle;
    }
    return after;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long days, CrashTime& time)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    time.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    time.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
}

} // namespace

void prepareCrashLocalTime(time_t from)
{
    OffsetChange changes[kMaxChanges];
    int count = 0;
    long offset = offsetAt(from);
    changes[count++] = {LONG_MIN, offset};
    time_t previous = from;
    for (int day = 1; day <= kDaysAhead && count < kMaxChanges; ++day) {
        const time_t next = from + day * kDay;
        const long nextOffset = offsetAt(next);
        if (nextOffset != offset) {
            changes[count++] = {findChange(previous, next, offset), nextOffset};
            offset = nextOffset;
        }
        previous = next;
    }
    for (int i = 0; i < count; ++i)
        g_changes[i] = changes[i];
    g_changeCount = count;
}

CrashTime crashLocalTime(time_t when)
{
    long offset = g_changes[0].offset;
    for (int i = 1; i < g_changeCount && when >= g_changes[i].from; ++i)
        offset = g_changes[i].offset;
    const long long local = static_cast<long long>(when) + offset;
    long days = static_cast<long>(local / kDay);
    long seconds = static_cast<long>(local % kDay);
    if (seconds < 0) {
        seconds += kDay;
        --days;
    }
    CrashTime time = {};
    civilFromDays(days, time);
    time.hour = static_cast<int>(seconds / 3600);
    time.minute = static_cast<int>(seconds / 60 % 60);
    time.second = static_cast<int>(seconds % 60);
    return time;
}

} // namespace WALLGRID
