#pragma once
// Every preference key the game stores, by its exact stored name. Stored progress depends on
// these spellings, so they are written once here and used everywhere else.
// Indexed keys append the index's decimal text: PrefKeys::Vehicle(2) == "Vehicle_2".
#include <climits>
#include <string>

#include "engine/prefs/prefs.h"

namespace game {

namespace PrefKeys {

// Cash, score, settings (ints unless noted).
inline constexpr char TotalCash[] = "TotalCash";
inline constexpr char TotalScore[] = "TotalScore";
inline constexpr char Sound[] = "sound";                    // 0 = on, anything else off
inline constexpr char Music[] = "music";                    // 0 = on, anything else off
inline constexpr char VehicleControl[] = "VehicleControl";  // string: "tilt" or "buttons"
inline constexpr char RenderScale[] = "RenderScale";        // float: share of the window's pixels the 3D view uses

// Garage.
inline constexpr char SelectedVehicle[] = "SelectedVehicle";
inline constexpr char SelectedVehicleColor[] = "SelectedVehicleColor";
inline std::string Vehicle(int index) { return "Vehicle_" + std::to_string(index); }
inline std::string Color(int index) { return "Color_" + std::to_string(index); }

// Energy (float).
inline constexpr char Energy[] = "Energy";

// Level progress.
inline std::string MissionMode(int mode) { return "MissionMode_" + std::to_string(mode); }
inline std::string MissionModeStars(int mode, int level) {
    return "MissionModeStars_" + std::to_string(mode) + "_" + std::to_string(level);
}

// Daily and lucky-level bonuses.
inline constexpr char HasLogin[] = "HasLogin";
inline constexpr char LoginDayTime[] = "LoginDayTime";  // string
inline constexpr char CurrentGiftCollected[] = "CurrentGiftCollected";
inline std::string LuckyLevelStatus(int index) { return "luckyLevelStatus" + std::to_string(index); }

// Mission.
inline constexpr char ControlsPopUpOnceShow[] = "ControlsPopUpOnceShow";
inline constexpr char IsPlayerDieOnce[] = "isPlayerDieOnce";
inline constexpr char NowDate[] = "NowDate";  // string
inline constexpr char Minimap[] = "Minimap";  // 0 = shown (the default), anything else hidden

// Experience economy.
inline constexpr char CurrentLevel[] = "CurrentLevel";
inline constexpr char XPLevel[] = "XPLevel";
inline constexpr char XP[] = "XP";
inline std::string Replay(int level) { return "Replay_" + std::to_string(level); }  // string

// Copied from the remote advertising document (strings).
inline constexpr char AdmobBannerID[] = "AdmobBannerID";
inline constexpr char AdmobInterstitials[] = "AdmobInterstitials";
inline constexpr char Heyzap[] = "Heyzap";
inline constexpr char Veltra[] = "Veltra";
inline constexpr char Analytics[] = "Analytics";
inline constexpr char Banner[] = "Banner";
inline constexpr char OnPlay[] = "OnPlay";
inline constexpr char Pause[] = "Pause";
inline constexpr char Home[] = "Home";
inline constexpr char ReplayPlacement[] = "Replay";
inline constexpr char Exit[] = "Exit";

// Copied from the games catalogue (strings).
inline std::string PlayStoreLink(int n) { return "PlayStoreLink" + std::to_string(n); }
inline std::string Thumb(int n) { return "Thumb" + std::to_string(n); }
inline std::string Large(int n) { return "Large" + std::to_string(n); }

// What each numeric key can hold; a stored value outside reads as the reader's default.
inline void InstallRanges() {
    engine::PrefStore::SetRanges({
        {"Vehicle_*", 0, 1},
        {"Color_*", 0, 1},
        {Energy, 0, 1000},
        {"MissionMode_*", 1, 10},
        {"MissionModeStars_*", 0, 3},
        {CurrentGiftCollected, 0, 6},
        {"luckyLevelStatus*", 0, 1},
        {ControlsPopUpOnceShow, 0, 1},
        {CurrentLevel, 1, INT_MAX},
        {XPLevel, 1, INT_MAX},
        {XP, 0, INT_MAX},
    });
}

}  // namespace PrefKeys

}  // namespace game
