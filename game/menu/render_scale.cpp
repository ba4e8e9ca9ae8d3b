/*
 * Keeps the chosen scale in the preferences and cycles through kSteps; a value that matches no
 * step counts as full size.
 */
#include "game/menu/render_scale.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "game/core/pref_keys.h"

namespace game::RenderScale {

namespace {
// The tolerance absorbs float rounding: 0.852 still matches 0.85 and gives index 1. A value near
// no step gives -1.
int StepOf(float scale) {
    for (int i = 0; i < int(std::size(kSteps)); ++i)
        if (std::fabs(kSteps[i] - scale) < 0.005f) return i;
    return -1;
}
}  // namespace

float Stored() {
    const float v = engine::Prefs::GetFloat(PrefKeys::RenderScale, 1.0f);
    return StepOf(v) >= 0 ? v : 1.0f;
}

void Store(float scale) { engine::Prefs::SetFloat(PrefKeys::RenderScale, scale); }

float Next(float scale) {
    const int i = StepOf(scale);
    // An unknown scale has index -1 and so lands on step 0; the last index, 4, wraps through 5 % 5
    // to 0.
    return kSteps[(i + 1) % int(std::size(kSteps))];
}

std::string Label(float scale) {
    return scale == kAuto ? "Auto" : std::to_string(int(std::lround(scale * 100.0f))) + "%";
}

void Apply(engine::Engine& eng, float scale) {
    if (auto* renderer = eng.FindService<engine::Renderer>()) renderer->options().renderScale = scale;
}

}  // namespace game::RenderScale
