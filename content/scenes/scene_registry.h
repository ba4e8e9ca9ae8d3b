#pragma once
// The game's scenes in build order, and the sound controller every scene carries.
//   index 0 "Splash"   (loaded first by the app)
//   index 1 "MainMenu"
//   index 2 "GamePlay"
#include <string>

#include "engine/core/engine.h"

namespace content {

inline constexpr char kSplashScene[] = "Splash";
inline constexpr char kMainMenuScene[] = "MainMenu";
inline constexpr char kGamePlayScene[] = "GamePlay";

// Registers the three scenes on `engine` in build order. The services the scenes use are
// installed before, by the app (InstallServices) or a test (InstallCoreServices).
void RegisterGameScenes(engine::Engine& engine);

// The sound controller's object with its audio source and every clip from the sound bank. Each
// scene carries one so it runs on its own; the first to wake stays for the run.
engine::GameObject* CreateSoundControllerObject();

}  // namespace content
