#pragma once
// The autopilot's hand on the lucky-level bonus of the level-complete screen.
#include "engine/core/object.h"

namespace wrenchway {

// When the bonus is unlocked on this screen: taps the gift, Draw, then Close, as a player does.
// True when a prize was drawn.
bool TakeLuckyBonus(engine::GameObject& levelCompletePanel);

}  // namespace wrenchway
