#pragma once
// Plays the "MainMenu" scene the way a player does, one tap at a time: Play, a mission mode, a
// level, the garage's Continue. Out of energy it watches the rewarded video that grants a unit.
// The mission autopilot hands over to it whenever the menu is the active scene; it is done once
// the loading screen runs.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wrenchway {

struct MenuChoice {
    int mode = 1;   // 1 to 3
    int level = 1;  // 1 to 10
};

class MenuAutoplay {
public:
    enum class Result {
        Working,  // still on its way through the menu
        Started,  // the loading screen runs: the mission is on its way
        Stuck,    // the menu cannot start this mission; see stuckReason()
    };

    // Once a frame while "MainMenu" is the active scene.
    Result Step(engine::Engine& eng, const MenuChoice& choice);
    // A new visit to the menu (after a mission, or a reload).
    void Restart();

    const std::string& stuckReason() const { return stuck_; }
    // Every tap so far, by button name, in order (the run report lists them).
    const std::vector<std::string>& taps() const { return taps_; }

    // The level a player working through the game would pick next: the highest unlocked level
    // of the first mode that still has an unplayed one, else cycling through everything.
    static MenuChoice NextChoice(int missionIndex);

    // Frames to wait after each tap, so panel tweens settle as a player's eye would.
    int settleFrames = 36;

private:
    bool Tap(engine::Engine& eng, const std::string& buttonName);
    engine::GameObject* Active(engine::Engine& eng, const std::string& name) const;
    bool Usable(engine::Engine& eng, const std::string& name) const;
    Result Fail(std::string why);

    int wait_ = 0;
    int pendingRelease_ = 0;  // pointer id held down last frame, 0 when none
    engine::Vec2 lastTapAt_{0, 0};
    int videoFrames_ = 0;     // frames spent waiting for the energy video
    bool askedForVideo_ = false;
    std::string stuck_;
    std::vector<std::string> taps_;
};

}  // namespace wrenchway
