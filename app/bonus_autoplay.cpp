/*
 * Plays the lucky bonus by clicking its buttons by object name, through one lookup that takes the
 * first match under the panel. The gift's click must succeed before Draw and Close are tried.
 */
#include "app/bonus_autoplay.h"

#include <string_view>

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/menu/game_state_panel.h"

using namespace game;

namespace wrenchway {

namespace {
engine::Button* Named(engine::GameObject& root, std::string_view name) {
    for (engine::Button* b : root.GetComponentsInChildren<engine::Button>())
        if (b->gameObject().name == name) return b;
    return nullptr;
}
bool Tap(engine::GameObject& root, std::string_view name) {
    engine::Button* b = Named(root, name);
    return b && engine::UIEventSystem::Click(*b);
}
}  // namespace

bool TakeLuckyBonus(engine::GameObject& panel) {
    auto* lucky = panel.GetComponentInChildren<GameStatePanel>();
    if (!lucky || !Tap(panel, "LuckyBonusButton")) return false;
    const bool drawn = Tap(panel, "LuckyDrawButton");
    // Close is tapped even when Draw failed, and its own result does not change the return value.
    Tap(panel, "LuckyCloseButton");
    if (drawn) engine::LogInfo("autopilot: lucky bonus drawn, prize {}", GameStatePanel::PrizeOf(lucky->luckyNo));
    return drawn;
}

}  // namespace wrenchway
