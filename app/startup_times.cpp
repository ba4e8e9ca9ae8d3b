/*
 * Measures how long the process took to reach its first splash and main menu frames. AfterFrame
 * runs after a frame, compares the active scene's name and stamps the matching moment; Report
 * turns the stamps into JSON. Negative values mean "not known" throughout and become null in the
 * report.
 */
#include "app/startup_times.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "content/scenes/scene_registry.h"
#include "engine/core/engine.h"
#include "engine/platform/platform.h"

namespace wrenchway {

namespace {
// The process's start in seconds since boot, from /proc/self/stat (field 22, in clock ticks).
double ProcessStartSinceBoot() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searched from the end because the name may hold ')' too: in "7 (a) b) S 1" the last one
    // closes it.
    const size_t close = stat.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    // Skips ") ", so the first word read is field 3, where the count below starts.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) return double(std::stoull(field)) / double(sysconf(_SC_CLK_TCK));
    return -1;
}
}  // namespace

double SecondsSinceProcessStart() {
    // Read once, since the start cannot change; CLOCK_BOOTTIME below counts from boot as the
    // kernel's start time does, so the two subtract.
    static const double start = ProcessStartSinceBoot();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return start < 0 ? -1 : double(now.tv_sec) + double(now.tv_nsec) * 1e-9 - start;
}

void StartupTimes::AfterFrame(const engine::Engine& eng) {
    const std::string& scene = eng.activeScene().name;
    auto note = [](Moment& m) {
        if (m.wall >= 0) return;
        m.wall = SecondsSinceProcessStart();
        m.mainCpu = engine::Platform::ThreadCpuSeconds();  // the main thread: from the process's start
    };
    if (scene == content::kSplashScene) note(splash_);
    if (scene == content::kMainMenuScene) note(menu_);
}

nlohmann::json StartupTimes::Report() const {
    auto value = [](double s) { return s < 0 ? nlohmann::json(nullptr) : nlohmann::json(s); };
    return {{"first_splash_frame_s", value(splash_.wall)},
            {"first_menu_frame_s", value(menu_.wall)},
            {"first_splash_frame_main_cpu_s", value(splash_.mainCpu)},
            {"first_menu_frame_main_cpu_s", value(menu_.mainCpu)}};
}

}  // namespace wrenchway
