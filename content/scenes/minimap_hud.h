#pragma once
// The mission HUD's minimap (content/layouts/minimap.json) and its on/off switch in the settings
// popup (content/layouts/mission_hud.json).
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace content {

// The map in the HUD's top-left corner, under the pause button (clear of the controls and of the
// banner along the bottom at every window shape).
engine::GameObject* BuildMinimap(engine::GameObject* canvas);

// The "Map" switch: pressing it shows or hides the map; its label shows the stored choice.
void SetUpMinimapSwitch(engine::Button* button, engine::Text* label);

}  // namespace content
