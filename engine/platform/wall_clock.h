#pragma once
// The device's calendar clock: the moment now and the local offset from universal time. Game
// rules that count real days (the daily bonus) read it here, never the frame clock, which runs
// scaled or virtual. Tests pin it with Set and move it with Advance.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct LocalTime {
    std::chrono::system_clock::time_point instant;  // the moment, independent of any zone
    std::chrono::minutes utcOffset{0};              // local time = instant + utcOffset
    bool operator==(const LocalTime&) const = default;
};

class WallClock {
public:
    // The system's time and its current offset, unless a test has pinned the clock.
    static LocalTime Now();
    static void Set(LocalTime t);                           // pins the clock at t
    static void Advance(std::chrono::system_clock::duration d);  // moves a pinned clock (pins it at now first)
    static void UseSystem();                                // back to the system clock
};

// "2026-12-25T00:05:09+01:00": second precision, the local wall time and its offset ("Z" when
// the offset is zero). The same text reads back to the same moment whatever the locale.
std::string ToIso8601(const LocalTime& t);
// Reads the form above; also accepts "Z", "+HH:MM", "+HHMM", "+HH" and fractional seconds
// (dropped). Nothing for anything else, out-of-range fields included.
std::optional<LocalTime> ParseIso8601(std::string_view text);

}  // namespace engine
