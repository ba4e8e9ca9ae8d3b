#pragma once
// The game's scenes in build order, and the pieces every scene builder shares.
//   index 0 "Splash"   (loaded first by the app)
//   index 1 "MainMenu"
//   index 2 "GamePlay"
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace content {

inline constexpr char kSplashScene[] = "Splash";
inline constexpr char kMainMenuScene[] = "MainMenu";
inline constexpr char kGamePlayScene[] = "GamePlay";

// Registers the three scenes on `engine` in build order and installs the tween and pointer
// services the scenes need (both are find-or-install, so calling this twice is harmless).
void RegisterGameScenes(engine::Engine& engine);

// The sound controller's object with its audio source and every clip from the sound bank. Each
// scene carries one so it runs on its own; the first to wake stays for the run.
engine::GameObject* CreateSoundControllerObject();

// Interface building blocks for the scene builders.
//
// Layout is written on the reference screen (1280x720 units, positions from a parent that spans
// the canvas). Canvases never get smaller than that in either direction and keep out of an ad
// banner's strip, so what sits near the middle stays on screen on every shape; what belongs to an
// edge or corner is pinned there.
inline constexpr engine::Vec2 kReferenceScreen{1280, 720};
namespace anchor {
inline constexpr engine::Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
inline constexpr engine::Vec2 kLeft{0, 0.5f}, kCentre{0.5f, 0.5f}, kRight{1, 0.5f};
inline constexpr engine::Vec2 kBottomLeft{0, 0}, kBottom{0.5f, 0}, kBottomRight{1, 0};
}  // namespace anchor
// Re-anchors `obj` to `at` of its parent (0..1 on each axis), keeping its place on the reference
// screen, so it follows that edge or corner on other shapes. Returns `obj`.
engine::GameObject* Pin(engine::GameObject* obj, engine::Vec2 at);
// Escape (a controller's Start, a phone's back) presses this button while a player can reach it.
void MarkBack(engine::Button* button);
// The keyboard focus starts on this button when its screen shows.
void MarkDefault(engine::Button* button);
// Buttons at or under `obj` are never focused by the arrow keys (driving keys). With `ownsSpace`
// Space works them (the handbrake) and does not press the focused button while they show.
void MarkNoFocus(engine::GameObject* obj, bool ownsSpace = false);
template <class T>
T* Pin(T* component, engine::Vec2 at) {
    Pin(&component->gameObject(), at);
    return component;
}
engine::GameObject* CreateCanvas(const std::string& name, int sortingOrder = 0);
// An interface object at `position` (anchored, reference units) of `size`.
engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 position,
                                   engine::Vec2 size);
// An interface object anchored at `anchor` of its parent (0..1 on each axis), `position` from there.
engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor,
                                   engine::Vec2 position, engine::Vec2 size);
// Gives `obj` an image of `sprite` tinted `color`.
engine::Image* AddImage(engine::GameObject* obj, const engine::Sprite& sprite, engine::Color color);
// Stretches the object over its whole parent.
void Stretch(engine::GameObject* obj);
engine::Text* CreateText(const std::string& name, engine::GameObject* parent, const std::string& text,
                         engine::Vec2 position, engine::Vec2 size, int fontSize = 28);
engine::Image* CreateImage(const std::string& name, engine::GameObject* parent, const engine::Sprite& sprite,
                           engine::Vec2 position, engine::Vec2 size);
// A button with an image background and a centred label (no label when `label` is empty).
engine::Button* CreateButton(const std::string& name, engine::GameObject* parent, const std::string& label,
                             engine::Vec2 position, engine::Vec2 size);

}  // namespace content
