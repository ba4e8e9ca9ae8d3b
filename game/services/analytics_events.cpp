/*
 * Turns a base name and a level number into event names and hands them to the advertising facade,
 * which is looked up afresh for each send because it can be destroyed between calls.
 */
#include "game/services/analytics_events.h"

#include "game/core/process_state.h"
#include "game/services/ads_manager.h"

namespace game {

namespace AnalyticsEvents {

std::string LevelEventName(std::string_view base, int level) {
    std::string name(base);
    // Level 0 is padded too and gives "_Level_00".
    name += level <= 9 ? "_Level_0" : "_Level_";
    name += std::to_string(level);
    return name;
}

void SendLevelEvents(std::string_view base) {
    AdsManager* ads = AdsManager::Instance.get();
    if (!ads) return;
    ads->SetEvent(std::string(base));
    ads->SetEvent(LevelEventName(base, UIControllerState::SelectedLevel));
}

void Send(std::string_view name) {
    if (AdsManager* ads = AdsManager::Instance.get()) ads->SetEvent(std::string(name));
}

}  // namespace AnalyticsEvents

}  // namespace game
