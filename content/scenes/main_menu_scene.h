#pragma once
namespace content {
// The menu scene. For now a main screen whose Play button opens the loading screen (which then
// loads the driving scene) and an Exit button with the quit confirmation.
void BuildMainMenuScene();
}
