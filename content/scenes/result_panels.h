#pragma once
// The driving scene's end-of-mission panels: pause, game over, level complete and the crash
// popup, plus the loading overlay their Replay and Home put up. Every panel is built hidden; the
// mission HUD shows them.
#include "engine/core/object.h"

namespace content {

struct ResultPanels {
    engine::GameObject* pause = nullptr;          // carries BaseUI: Resume, Replay, Home, Controls
    engine::GameObject* gameOver = nullptr;       // carries GameOverUI: Replay, Home
    engine::GameObject* levelComplete = nullptr;  // carries LevelCompleteUI: Home, Replay, Next
    engine::GameObject* crashPopUp = nullptr;     // carries CrashPopUP: Revive, Give up
    // Full-screen overlay on a canvas of its own above the HUD (and below the ads), so it covers
    // whatever else the scene adds to `canvas` and takes every tap while the scene changes.
    engine::GameObject* loadingScreen = nullptr;
};

// Builds the four panels as children of `canvas` (the HUD's interface root) and the loading
// overlay as a root object of the scene being built.
ResultPanels BuildResultPanels(engine::GameObject* canvas);

}  // namespace content
