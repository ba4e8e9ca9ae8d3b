#pragma once
// The picture-detail setting: the share of the window's pixels the 3D view is drawn at. The
// player picks a step in the settings; it is kept in the preferences and applied at start.
// "Auto" keeps full size while frames keep up and lowers it only while they do not. Full size is
// the default: on a software renderer Auto softens the view a lot for a small gain in frame rate.
#include <string>

#include "engine/render/renderer.h"

namespace engine {
class Engine;
}

namespace game::RenderScale {

inline constexpr float kAuto = engine::RendererOptions::kAutoScale;
inline constexpr float kSteps[] = {1.0f, 0.85f, 0.7f, 0.5f, kAuto};

float Stored();                  // the kept step; full size when absent or not one of the steps
void Store(float scale);
float Next(float scale);         // the step after `scale`, back to full size after the last
std::string Label(float scale);  // "Auto", "85%"
// Hands the scale to the game's renderer; nothing happens without one (headless runs).
void Apply(engine::Engine& eng, float scale);

}  // namespace game::RenderScale
