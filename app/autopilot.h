#pragma once
// The autopilot: plays missions like a player would. It leaves the splash scene to run as usual,
// does in the menu what the level picker and the garage do before a mission (selection, the
// mode's first unlock, the attempt's star count; no energy is spent), loads the driving scene
// and drives the car with the on-screen pedals and the tilt (or steering buttons), following the
// level's route and the arrow, slowing for bays, corners and traffic. A mission ends when the
// level-complete or game-over panel shows.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/menu_autoplay.h"
#include "engine/core/engine.h"

namespace wrenchway {

// The route the autopilot drives: sharp corners rounded with arcs of radius `r` (less where the
// straights beside a corner are short); repeated waypoints are dropped, never their corners.
std::vector<engine::Vec3> RoundCorners(const std::vector<engine::Vec3>& route, float r);

struct MissionResult {
    int mode = 1, level = 1;
    std::string outcome;  // "complete", "game_over" or "timeout"
    int rings = 0;        // green rings crossed
    int stars = 0;        // stars picked up
    int tasks = 0;        // tasks finished
    double simulated_seconds = 0;
    int cash_after = 0;
    double peak_rss_mb = 0;  // the process's peak memory when the mission ended
};

struct AutopilotOptions {
    std::vector<std::pair<int, int>> missions{{1, 1}};  // (mode, level), played in order
    double missionTimeout = 900;                        // simulated seconds per mission
    bool quitWhenDone = true;                           // ask the engine to quit after the last
    // Play the real menu before each mission (mode, level, garage Continue, loading: energy is
    // spent, and earned with the rewarded video when the bar is empty) and leave each mission
    // through its result screen. `missions` then gives the count; each mission is the level a
    // player working through the game would pick next (MenuAutoplay::NextChoice).
    bool throughMenu = false;
    // A phase outside the drive (menu, loading, leaving a mission) that makes no progress for
    // this long (simulated seconds) stops the run as stuck; the drive's bound is missionTimeout.
    double stuckSeconds = 120;
    // Attract mode (a windowed --autoplay): the first mission straight away, then through the
    // menu level after level until the window closes, each result screen shown for
    // `resultSeconds` (real time) before it is left.
    bool attract = false;
    double resultSeconds = 4;
    // Drive with the keyboard (W/S, A/D, Space) as a keyboard player does, not the on-screen
    // controls; needs the scripted input and the buttons steering mode.
    bool keyboard = false;
};

class Autopilot;

// Installs the autopilot on `engine`; call before the first frame. The returned service lives
// as long as the engine.
Autopilot& StartAutopilot(engine::Engine& engine, int mode, int level);
Autopilot& StartAutopilot(engine::Engine& engine, const AutopilotOptions& options);

class Autopilot final : public engine::EngineService {
public:
    explicit Autopilot(AutopilotOptions options);
    ~Autopilot() override;

    bool done() const { return next_ >= options_.missions.size() && phase_ == Phase::Done; }
    // The run stopped without progress; what it was waiting for (empty while not stuck).
    bool stuck() const { return !waitingFor_.empty(); }
    const std::string& waitingFor() const { return waitingFor_; }
    const std::vector<MissionResult>& missions() const { return results_; }
    // {"missions": [{"mode", "level", "outcome", "rings", "stars", "tasks", "simulated_seconds",
    //   "cash_after", "peak_rss_mb"}, ...]}, plus "waiting_for" when stuck
    nlohmann::json Report() const;

    void OnInput() override;
    void OnSceneLoaded() override;

    struct Driver;

private:
    enum class Phase { Menu, Loading, Driving, Ending, Leaving, Done };
    void SetPhase(Phase p);
    void Stuck(const std::string& waitingFor);
    std::string WaitingFor() const;  // what the current phase waits for
    void Prepare(int mode, int level);
    void Finish(const std::string& outcome);
    void StepMenu();
    bool LeaveThroughResultScreen();
    void CloseSteeringPopup();

    AutopilotOptions options_;
    Phase phase_ = Phase::Menu;
    size_t next_ = 0;       // mission to play next
    int framesInScene_ = 0;
    int endingFrames_ = 0;
    double phaseSince_ = 0;     // simulated time the phase began
    bool leaveTapped_ = false;  // the result screen's way out was pressed
    std::string waitingFor_;
    double endingSince_ = 0;  // real time the result screen showed
    std::string pendingOutcome_;
    double missionStart_ = 0;
    int starsAtStart_ = 0;
    std::vector<MissionResult> results_;
    std::unique_ptr<Driver> driver_;
    MenuAutoplay menu_;
};

}  // namespace wrenchway
