#pragma once
// Seconds from the process's start (as the kernel counts it, so loading the executable and its
// libraries is included) to the first frame shown in each scene that matters for start-up, and
// the main thread's processor time until then: on a busy machine the wall time mostly measures
// the other programs, the processor time still what the start itself costs the critical thread.
#include <nlohmann/json.hpp>
#include <string>

namespace engine {
class Engine;
}

namespace wrenchway {

double SecondsSinceProcessStart();

class StartupTimes {
public:
    // After each frame: notes the first frame of the splash and of the main menu.
    void AfterFrame(const engine::Engine& eng);
    // {"first_splash_frame_s", "first_menu_frame_s", and each "_main_cpu_s"}, null when not reached
    nlohmann::json Report() const;

private:
    struct Moment {
        double wall = -1, mainCpu = -1;
    };
    Moment splash_, menu_;
};

}  // namespace wrenchway
