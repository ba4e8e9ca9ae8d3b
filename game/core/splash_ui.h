#pragma once
// The splash screen's tap: leave for the menu once, however often the player taps.
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/core/sound_controller.h"

namespace game {

class SplashUI final : public engine::Component {
    WW_COMPONENT(SplashUI)
public:
    engine::Ref<SoundController> soundController;         // found at start
    std::vector<engine::Ref<engine::GameObject>> hideObj;  // hidden when the player leaves
    engine::Ref<engine::Text> Loading_txt;
    bool isSceneClicked = false;

    void Start() override;
    void SceneChange();

    WW_METHODS(WW_METHOD(SplashUI, SceneChange))
    void RemapRefs(const engine::CloneMap& map) override {
        for (auto& o : hideObj) map.Remap(o);
        map.Remap(Loading_txt);
    }
};

}  // namespace game
