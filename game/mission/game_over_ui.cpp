/*
 * Sends the fail event for the selected level and logs its name for levels 1 to 9, both only when
 * an ads manager exists.
 */
#include "game/mission/game_over_ui.h"

#include "engine/core/log.h"
#include "game/core/process_state.h"
#include "game/services/ads_manager.h"
#include "game/services/analytics_events.h"

namespace game {

void GameOverUI::Start() {
    if (!AdsManager::Instance) return;
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Fail);
    const int level = UIControllerState::SelectedLevel;
    if (level >= 1 && level <= 9)
        engine::LogInfo("{}", AnalyticsEvents::LevelEventName(AnalyticsEvents::Fail, level));
}

}  // namespace game
