#pragma once
// The mission HUD's minimap and its on/off switch for the settings popup.
#include "engine/core/engine.h"

namespace content {

// The map in the HUD's top-left corner, under the pause button (clear of the controls and of the
// banner along the bottom at every window shape).
engine::GameObject* BuildMinimap(engine::GameObject* canvas);

// A "Map" switch at `position` in the settings popup; its label shows the stored choice.
void AddMinimapSwitch(engine::GameObject* popup, engine::Vec2 position);

}  // namespace content
