#pragma once
#include "engine/core/object.h"

namespace content {

// The lucky-level bonus as the level picker shows it: which lucky level comes next, its bonus
// locked. Sits in the picker's bottom row, between the task markers and Play.
void BuildLuckyLevelStrip(engine::GameObject* levelPanel);

// The level-cleared instance on the level-complete panel: the lucky level on offer beside the
// card, its bonus button (unlocked when the level just cleared is that lucky level) with the
// pointing hand and the lock, and the prize panel with its Draw and Close.
void BuildLuckyLevelBonus(engine::GameObject* levelCompletePanel);

}  // namespace content
