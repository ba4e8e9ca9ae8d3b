#pragma once
// The game's scenes in build order, and the pieces every scene builder shares.
//   index 0 "Splash"   (loaded first by the app)
//   index 1 "MainMenu"
//   index 2 "GamePlay"
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"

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

// Interface building blocks for the scene builders: the kit's, under the names the builders use.
using engine::kit::kReferenceScreen;
namespace anchor = engine::kit::anchor;
using engine::kit::MarkBack;
using engine::kit::MarkDefault;
using engine::kit::MarkNoFocus;
using engine::kit::Pin;
using engine::kit::Stretch;
engine::GameObject* CreateCanvas(const std::string& name, int sortingOrder = 0);
// An interface object at `position` (anchored, reference units) of `size`.
engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 position,
                                   engine::Vec2 size);
// An interface object anchored at `anchor` of its parent (0..1 on each axis), `position` from there.
engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor,
                                   engine::Vec2 position, engine::Vec2 size);
// Gives `obj` an image of `sprite` tinted `color`.
engine::Image* AddImage(engine::GameObject* obj, const engine::Sprite& sprite, engine::Color color);
engine::Text* CreateText(const std::string& name, engine::GameObject* parent, const std::string& text,
                         engine::Vec2 position, engine::Vec2 size, int fontSize = 28);
engine::Image* CreateImage(const std::string& name, engine::GameObject* parent, const engine::Sprite& sprite,
                           engine::Vec2 position, engine::Vec2 size);
// A button with an image background and a centred label (no label when `label` is empty).
engine::Button* CreateButton(const std::string& name, engine::GameObject* parent, const std::string& label,
                             engine::Vec2 position, engine::Vec2 size);

}  // namespace content
