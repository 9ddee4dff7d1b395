/*
 * Turns a file's creation time, held as nanoseconds since 1970 in UTC, into calendar fields by
 * splitting it into whole days and the remainder within the day.
 */
#include "reflash/image/ImageFileTime.h"

#include <chrono>

#include "platform/FileTimes.h"

CatalogTime ImageFileCreationTime(const std::string& path) {
    using namespace std::chrono;
    CatalogTime result;
    const std::optional<platform::FileTimes> times = platform::GetFileTimes(path);
    if (!times)
        return result;
    // Floor rather than truncation: a time before 1970 goes to the earlier millisecond and day, so
    // the time of day below is never negative.
    const auto utc = floor<milliseconds>(sys_time<nanoseconds>(nanoseconds(times->created)));
    const auto day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{utc - day};
    result.year = static_cast<WORD>(static_cast<int>(date.year()));
    result.month = static_cast<WORD>(static_cast<unsigned>(date.month()));
    result.day = static_cast<WORD>(static_cast<unsigned>(date.day()));
    // Counts from Sunday as 0 to Saturday as 6.
    result.dayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    result.hour = static_cast<WORD>(time.hours().count());
    result.minute = static_cast<WORD>(time.minutes().count());
    result.second = static_cast<WORD>(time.seconds().count());
    result.milliseconds = static_cast<WORD>(time.subseconds().count());
    return result;
}
