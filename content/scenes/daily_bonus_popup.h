#pragma once
#include "engine/core/object.h"

namespace game {
class UIController;
}

namespace content {

// The menu's daily bonus: the "Daily Bonus" button on `mainScreen`, the seven-day popup on
// `canvas` (drawn over the menu's screens) and the checker that opens it when a reward is due.
// The amounts come from content/tables/bonuses.json; without them the bonus is left out (logged).
void BuildDailyBonus(engine::GameObject* canvas, engine::GameObject* mainScreen, game::UIController* menu);

}  // namespace content
