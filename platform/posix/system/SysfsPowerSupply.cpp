/*
 * Builds a power status from the small text files sysfs keeps for each supply. Read lists the
 * entries and passes each to ReadSupply, which counts chargers and collects system batteries in
 * Supplies; LineStatus, Percentage, BatteryFlag and SecondsLeft then each derive one field from
 * that. A missing or malformed number travels as an empty optional, so that a fallback or the
 * unknown value takes its place. Percentage needs at least one battery and must run before
 * BatteryFlag, which works from its result.
 */
#include "platform/posix/system/SysfsPowerSupply.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kFlagHigh = 1;
constexpr std::uint8_t kFlagLow = 2;
constexpr std::uint8_t kFlagCritical = 4;
constexpr std::uint8_t kFlagCharging = 8;
constexpr std::uint8_t kFlagNoBattery = 128;
// A whole value, not a set of bits: or-ing kFlagCharging into 255 would leave 255, which is why
// BatteryFlag replaces it with 0 first.
constexpr std::uint8_t kUnknown = 255;
constexpr std::uint32_t kUnknownTime = 0xFFFFFFFF;
// Far beyond any real reading (a megawatt-hour in µWh); larger is garbage, and
// keeping below it leaves the arithmetic room.
constexpr long long kLargest = 1000000000000LL;

// The first line of an attribute, without surrounding blanks; nothing when
// the attribute is missing or cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& supply, const char* name) {
    // The error_code overload reports a failure as "not a regular file" instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(supply / name, ec))
        return std::nullopt;
    std::ifstream in(supply / name);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    const auto first = line.find_first_not_of(" \t\r");
    // A blank line counts as a missing attribute.
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

std::optional<long long> ReadNumber(const fs::path& supply, const char* name) {
    const auto text = ReadAttribute(supply, name);
    if (!text)
        return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be the number: "12.5" is refused, not read as 12.
    if (ec != std::errc() || end != text->data() + text->size() || std::llabs(value) > kLargest)
        return std::nullopt;
    return value;
}

// Some drivers sign the flow by its direction; only the amount is used.
std::optional<long long> ReadMagnitude(const fs::path& supply, const char* name) {
    auto value = ReadNumber(supply, name);
    if (value)
        *value = std::llabs(*value);
    return value;
}

// A negative stock or voltage makes no sense, so it counts as missing, unlike the signed flows
// ReadMagnitude accepts.
std::optional<long long> ReadAmount(const fs::path& supply, const char* name) {
    auto value = ReadNumber(supply, name);
    if (value && *value < 0)
        return std::nullopt;
    return value;
}

// Stored energy in one unit: µWh (energy) or µAh (charge).
enum class Unit { Energy, Charge };

// Both amounts share the unit, and ReadStore makes one only with `full` above zero.
struct Store {
    Unit unit;
    long long now;
    long long full;
};

// `remaining` divided by `rate` gives hours.
struct Flow {
    Unit unit;
    long long remaining;
    long long rate;  // per hour, in the same unit
};

struct Battery {
    std::optional<long long> capacity;
    std::string status;
    std::string capacityLevel;
    std::optional<Store> store;
    std::optional<Flow> flow;
    std::optional<long long> timeToEmpty;
};

std::optional<Store> ReadStore(const fs::path& supply) {
    const auto energyNow = ReadAmount(supply, "energy_now");
    const auto energyFull = ReadAmount(supply, "energy_full");
    // The pair is taken whole or not at all: with only one energy value, or a full value of 0, the
    // charge pair is tried instead.
    if (energyNow && energyFull && *energyFull > 0)
        return Store{Unit::Energy, *energyNow, *energyFull};
    const auto chargeNow = ReadAmount(supply, "charge_now");
    const auto chargeFull = ReadAmount(supply, "charge_full");
    if (chargeNow && chargeFull && *chargeFull > 0)
        return Store{Unit::Charge, *chargeNow, *chargeFull};
    return std::nullopt;
}

// What is left and how fast it goes, in energy where the battery allows it
// (so that batteries can be added up), else in charge.
std::optional<Flow> ReadFlow(const fs::path& supply) {
    const auto energyNow = ReadAmount(supply, "energy_now");
    const auto chargeNow = ReadAmount(supply, "charge_now");
    const auto powerNow = ReadMagnitude(supply, "power_now");
    const auto currentNow = ReadMagnitude(supply, "current_now");
    const auto voltageNow = ReadAmount(supply, "voltage_now");  // µV
    // µAh times µV over a million gives µWh: 3000000 µAh at 3700000 µV is 11100000 µWh. The same
    // scaling turns µA into µW. The product of two values near kLargest would overflow a long
    // long, hence long double. Call it only after checking voltageNow, which it dereferences.
    const auto toEnergy = [&](long long charge) {
        return static_cast<long long>(static_cast<long double>(charge) * *voltageNow / 1e6);
    };
    std::optional<long long> energy = energyNow;
    if (!energy && chargeNow && voltageNow)
        energy = toEnergy(*chargeNow);
    std::optional<long long> power = powerNow;
    if (!power && currentNow && voltageNow)
        power = toEnergy(*currentNow);
    // Amount and rate must be in the same unit, so energy without power falls through to the pure
    // charge pair.
    if (energy && power)
        return Flow{Unit::Energy, *energy, *power};
    if (chargeNow && currentNow)
        return Flow{Unit::Charge, *chargeNow, *currentNow};
    return std::nullopt;
}

std::optional<Battery> ReadBattery(const fs::path& supply) {
    // An empty battery bay. Without a "present" attribute the battery counts as there, since an
    // empty optional does not equal "0".
    if (ReadAttribute(supply, "present") == "0")
        return std::nullopt;
    Battery b;
    b.capacity = ReadNumber(supply, "capacity");
    // Dropped, not clamped, so that Percentage turns to the stored amounts. It also keeps a kept
    // value clear of 255, the unknown mark.
    if (b.capacity && (*b.capacity < 0 || *b.capacity > 100))
        b.capacity.reset();
    b.status = ReadAttribute(supply, "status").value_or("");
    b.capacityLevel = ReadAttribute(supply, "capacity_level").value_or("");
    b.store = ReadStore(supply);
    b.flow = ReadFlow(supply);
    b.timeToEmpty = ReadAmount(supply, "time_to_empty_now");
    return b;
}

// Offline chargers are counted too, because "a charger that feeds nothing" and "no charger known"
// lead LineStatus to different answers.
struct Supplies {
    int adaptersOnline = 0;
    int adaptersOffline = 0;
    std::vector<Battery> batteries;
};

void ReadSupply(const fs::path& supply, Supplies& out) {
    // Batteries of a mouse or a keyboard do not power the system.
    if (ReadAttribute(supply, "scope") == "Device")
        return;
    const auto type = ReadAttribute(supply, "type");
    if (!type || *type == "UPS")
        return;
    // Returns before the charger test below, so a battery is never counted as an adapter, even
    // when it cannot be used.
    if (*type == "Battery") {
        if (auto battery = ReadBattery(supply))
            out.batteries.push_back(std::move(*battery));
        return;
    }
    // Mains, USB and the other chargers all say whether they feed the system.
    if (const auto online = ReadNumber(supply, "online"))
        ++(*online != 0 ? out.adaptersOnline : out.adaptersOffline);
}

bool AnyStatus(const std::vector<Battery>& batteries, const char* status) {
    return std::any_of(batteries.begin(), batteries.end(),
                       [&](const Battery& b) { return b.status == status; });
}

// One charger online outweighs others that are offline: one online and two offline still give 1.
std::uint8_t LineStatus(const Supplies& s) {
    if (s.adaptersOnline > 0)
        return 1;
    if (s.adaptersOffline > 0)
        return 0;
    // No charger says anything: a battery that charges or drains tells.
    if (AnyStatus(s.batteries, "Charging"))
        return 1;
    if (AnyStatus(s.batteries, "Discharging"))
        return 0;
    return kUnknown;
}

// The list must not be empty, as the final average divides by its size; Read returns before this
// when there is no battery.
std::uint8_t Percentage(const std::vector<Battery>& batteries) {
    if (batteries.size() == 1 && batteries[0].capacity)
        return static_cast<std::uint8_t>(*batteries[0].capacity);
    long long now = 0;
    long long full = 0;
    std::optional<Unit> unit;
    bool stores = true;
    for (const auto& b : batteries) {
        // µWh and µAh cannot be added, so one battery without a store, or with another unit, gives
        // up the weighted result.
        if (!b.store || (unit && *unit != b.store->unit)) {
            stores = false;
            break;
        }
        unit = b.store->unit;
        now += b.store->now;
        full += b.store->full;
    }
    // Weighs batteries by size and rounds to nearest. With 20 of 20 and 20 of 80, (4000 + 50) /
    // 100 gives 40, where averaging 100 % and 25 % would give 62. The cap covers a battery holding
    // more than its stated full amount.
    if (stores && full > 0)
        return static_cast<std::uint8_t>(std::min<long long>(100, (now * 100 + full / 2) / full));
    long long sum = 0;
    for (const auto& b : batteries) {
        // An average over only some of the batteries would mislead, so one gap makes the whole
        // unknown.
        if (!b.capacity)
            return kUnknown;
        sum += *b.capacity;
    }
    return static_cast<std::uint8_t>(sum / static_cast<long long>(batteries.size()));
}

std::uint32_t ClampSeconds(long double seconds) {
    // The top is one below kUnknownTime, so a very long time cannot be taken for an unknown one.
    return static_cast<std::uint32_t>(std::clamp<long double>(seconds, 0, kUnknownTime - 1));
}

// Known only while the system runs on its batteries.
std::uint32_t SecondsLeft(const std::vector<Battery>& batteries) {
    if (AnyStatus(batteries, "Charging") || !AnyStatus(batteries, "Discharging"))
        return kUnknownTime;
    // The driver's own estimate serves only a lone battery; estimates of several cannot simply be
    // combined.
    if (batteries.size() == 1 && batteries[0].timeToEmpty)
        return ClampSeconds(static_cast<long double>(*batteries[0].timeToEmpty));
    long long remaining = 0;
    long long rate = 0;
    std::optional<Unit> unit;
    for (const auto& b : batteries) {
        // Leaving out a battery would falsify the total, so one without a flow makes the time
        // unknown.
        if (!b.flow || (unit && *unit != b.flow->unit))
            return kUnknownTime;
        unit = b.flow->unit;
        remaining += b.flow->remaining;
        rate += b.flow->rate;
    }
    // An idle battery reports a rate of 0, which must not reach the division.
    if (rate <= 0)
        return kUnknownTime;
    // 30000000 µWh at 10000000 µW gives 3 hours, or 10800 seconds.
    return ClampSeconds(static_cast<long double>(remaining) * 3600 / rate);
}

std::uint8_t LevelFromCapacityLevel(const std::string& level) {
    if (level == "Full" || level == "High")
        return kFlagHigh;
    if (level == "Normal")
        return 0;
    if (level == "Low")
        return kFlagLow;
    if (level == "Critical")
        return kFlagCritical;
    return kUnknown;
}

// The percentage decides with the usual thresholds (high above two thirds,
// low below one third, critical below 5 %); the driver's own level word only
// stands in when there is no percentage.
std::uint8_t BatteryFlag(const std::vector<Battery>& batteries, std::uint8_t percent) {
    std::uint8_t level = kUnknown;
    if (percent != kUnknown) {
        // Critical is tested before low because it lies inside that range. 67 is high, 66 and 33
        // set no flag, 32 and 5 are low, 4 is critical.
        level = percent > 66   ? kFlagHigh
                : percent < 5  ? kFlagCritical
                : percent < 33 ? kFlagLow
                               : 0;
    } else if (batteries.size() == 1) {
        level = LevelFromCapacityLevel(batteries[0].capacityLevel);
    }
    if (!AnyStatus(batteries, "Charging"))
        return level;
    // 20 % while charging gives 2 | 8 = 10; an unknown level while charging gives just 8.
    return static_cast<std::uint8_t>((level == kUnknown ? 0 : level) | kFlagCharging);
}

}  // namespace

SysfsPowerSupply::SysfsPowerSupply(std::string sysfsRoot) : m_root(std::move(sysfsRoot)) {}

bool SysfsPowerSupply::Read(SystemPowerStatus& status) const {
    std::error_code ec;
    if (!fs::is_directory(m_root, ec))
        return false;
    Supplies supplies;
    std::vector<fs::path> entries;
    // A missing power_supply folder sets `ec` and leaves the list empty, which ends as "no
    // battery" and still returns true.
    for (fs::directory_iterator it(fs::path(m_root) / "class" / "power_supply", ec), end;
         !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    // Directory order is unspecified; sorting gives the same battery order on each read.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries)
        ReadSupply(entry, supplies);

    // Clears what an earlier reading left, so fields not set below hold their defaults. The
    // caller's status is untouched when the function returns false.
    status = SystemPowerStatus{};
    status.acLineStatus = LineStatus(supplies);
    if (supplies.batteries.empty()) {
        status.batteryFlag = kFlagNoBattery;
        return true;
    }
    status.batteryLifePercent = Percentage(supplies.batteries);
    status.batteryFlag = BatteryFlag(supplies.batteries, status.batteryLifePercent);
    status.batteryLifeTime = SecondsLeft(supplies.batteries);
    return true;
}

}  // namespace platform
