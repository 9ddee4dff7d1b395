#include "ImageFileTime.h"

#include <chrono>
#include <filesystem>

CatalogTime ImageFileCreationTime(const std::string& path) {
    using namespace std::chrono;
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(path, error);
    CatalogTime result;
    if (error)
        return result;
    const auto utc = time_point_cast<milliseconds>(file_clock::to_sys(stamp));
    const auto day = floor<days>(utc);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{utc - day};
    result.year = static_cast<WORD>(static_cast<int>(date.year()));
    result.month = static_cast<WORD>(static_cast<unsigned>(date.month()));
    result.day = static_cast<WORD>(static_cast<unsigned>(date.day()));
    result.dayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    result.hour = static_cast<WORD>(time.hours().count());
    result.minute = static_cast<WORD>(time.minutes().count());
    result.second = static_cast<WORD>(time.seconds().count());
    result.milliseconds = static_cast<WORD>(time.subseconds().count());
    return result;
}
