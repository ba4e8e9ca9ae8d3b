#pragma once
// Seconds from the process's start (as the kernel counts it, so loading the executable and its
// libraries is included) to the first frame shown in each scene that matters for start-up.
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
    nlohmann::json Report() const;  // {"first_splash_frame_s": .., "first_menu_frame_s": ..}, null when not reached

private:
    double splash_ = -1, menu_ = -1;
};

}  // namespace wrenchway
