#pragma once
// The game's analytics event names and the level-number suffix of level events.
// Names are case-sensitive and go out exactly as written here.
#include <string>
#include <string_view>

namespace game {

namespace AnalyticsEvents {

// Level events: the base name, then the base name with the level suffix.
inline constexpr const char* Start = "Start";
inline constexpr const char* Complete = "Complete";
inline constexpr const char* Fail = "Fail";
inline constexpr const char* Replay = "Replay";
inline constexpr const char* Home = "Home";
inline constexpr const char* AbortGameplay = "AbortGameplay";

// Menu buttons.
inline constexpr const char* ExitButton = "ExitButton";
inline constexpr const char* SettingsButton = "SettingsButton";

// The developer test screen (spaces included).
inline constexpr const char* BannerShow = "Banner_Show";
inline constexpr const char* BannerHide = "Banner Hide";
inline constexpr const char* InterstitialShow = "Interstitial Show";
inline constexpr const char* RewardedVideoShow = "Rewarded Video Show";

// "Fail" and 9 give "Fail_Level_09"; 10 gives "Fail_Level_10"; 100 gives "Fail_Level_100".
std::string LevelEventName(std::string_view base, int level);

// Sends `base` and then its level event for the selected level (UIController.SelectedLevel),
// through the advertising facade; nothing is sent when there is no facade.
void SendLevelEvents(std::string_view base);
// Sends one event without parameters through the facade, when there is one.
void Send(std::string_view name);

}  // namespace AnalyticsEvents

}  // namespace game
