#pragma once
// The splash scene's timed way out: wait, grow the logo, wait, go to the menu.
// Runs in real time so a paused clock cannot hold the player on the splash screen.
#include "engine/core/object.h"

namespace game {

class Splash final : public engine::Component {
    WW_COMPONENT(Splash)
public:
    engine::Ref<engine::GameObject> splashImage;  // carries a scale tween, switched off in the scene

    static constexpr double kLogoDelay = 2.0;
    static constexpr double kMenuDelay = 3.0;

    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override { map.Remap(splashImage); }

private:
    engine::Routine Sequence();
};

}  // namespace game
