/*
 * Supplies the current time together with its UTC offset, and converts such times to and from ISO
 * 8601 text. Now reads the system clock unless a pinned time is stored; Set and Advance store one,
 * and UseSystem clears it. The pinned value is one static without a mutex.
 */
#include "engine/platform/wall_clock.h"

#include <cstdio>
#include <ctime>

namespace engine {

namespace {

using namespace std::chrono;

std::optional<LocalTime>& Pinned() {
    static std::optional<LocalTime> t;
    return t;
}

// The offset is looked up for the given instant, so it follows daylight saving. tm_gmtoff is in
// seconds east of UTC: 19800 becomes 330 minutes.
minutes SystemOffset(system_clock::time_point at) {
    const std::time_t secs = system_clock::to_time_t(at);
    std::tm local{};
    if (!localtime_r(&secs, &local)) return minutes{0};
    return duration_cast<minutes>(seconds{local.tm_gmtoff});
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, size_t& pos, size_t n, int& out) {
    // `pos` moves only on success, but `out` may already hold the digits read before a failure.
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += n;
    return true;
}
bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

LocalTime WallClock::Now() {
    if (Pinned()) return *Pinned();
    const auto now = system_clock::now();
    return {time_point_cast<system_clock::duration>(now), SystemOffset(now)};
}

void WallClock::Set(LocalTime t) { Pinned() = t; }

// Pins the clock even when it was following the system: from then on time stands still between
// calls.
void WallClock::Advance(system_clock::duration d) {
    LocalTime t = Now();
    t.instant += d;
    Pinned() = t;
}

void WallClock::UseSystem() { Pinned().reset(); }

std::string ToIso8601(const LocalTime& t) {
    const auto local = floor<seconds>(t.instant) + t.utcOffset;
    // floor rounds towards the past also before 1970: one second before the epoch falls on 31
    // December 1969 at 23:59:59, where truncation would pick the wrong day.
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    const hh_mm_ss hms{local - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    std::string out = buf;
    const long off = long(t.utcOffset.count());
    if (off == 0) return out + "Z";
    // The sign is printed separately because division would lose it: -30 / 60 is 0, yet the text
    // must be "-00:30".
    const long a = off < 0 ? -off : off;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 60, a % 60);
    return out + buf;
}

std::optional<LocalTime> ParseIso8601(std::string_view s) {
    size_t p = 0;
    int y, mo, d, h, mi, se;
    if (!Digits(s, p, 4, y) || !Expect(s, p, '-') || !Digits(s, p, 2, mo) || !Expect(s, p, '-') ||
        !Digits(s, p, 2, d) || !Expect(s, p, 'T') || !Digits(s, p, 2, h) || !Expect(s, p, ':') ||
        !Digits(s, p, 2, mi) || !Expect(s, p, ':') || !Digits(s, p, 2, se))
        return std::nullopt;
    // A fraction must have at least one digit but is then dropped: "12:00:00.75" reads as
    // 12:00:00.
    if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
        ++p;
        const size_t start = p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
        if (p == start) return std::nullopt;
    }
    int offMinutes = 0;
    if (p < s.size() && s[p] == 'Z') {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        const int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh = 0, om = 0;
        if (!Digits(s, p, 2, oh)) return std::nullopt;
        if (p < s.size()) {
            // The result is ignored because the colon is optional: "+05:30" and "+0530" both give
            // 330 minutes, and "+05" alone gives 300.
            Expect(s, p, ':');
            if (!Digits(s, p, 2, om)) return std::nullopt;
        }
        if (oh > 18 || om > 59) return std::nullopt;
        offMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;  // a time without its offset is ambiguous
    }
    if (p != s.size()) return std::nullopt;
    const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // ymd.ok() refuses dates such as 30 February. Second 60 is let through for leap seconds and
    // rolls over into the next minute.
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    const auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se};
    LocalTime t;
    t.utcOffset = minutes{offMinutes};
    // The offset is subtracted to reach UTC: 12:00 at +02:00 is the instant 10:00 UTC.
    t.instant = time_point_cast<system_clock::duration>(local - t.utcOffset);
    return t;
}

}  // namespace engine
