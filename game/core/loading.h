#pragma once
// The loading screen shown when a mission starts: the bar gains one hundredth per frame and the
// driving scene loads once it is full. Runs once per activation of its panel.
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "game/core/sound_controller.h"

namespace game {

class Loading final : public engine::Component {
    WW_COMPONENT(Loading)
public:
    engine::Ref<engine::Image> ProgressBarSlider;  // fill amount 0..1 is the bar
    engine::Ref<engine::Text> levelNo;              // "level # 3"
    engine::Ref<SoundController> soundController;   // found at start
    bool isProgBarStart = false;

    static constexpr float kStep = 0.01f;

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void ContinueBtnClicked();

    WW_METHODS(WW_METHOD(Loading, ContinueBtnClicked))
    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(ProgressBarSlider);
        map.Remap(levelNo);
    }
};

}  // namespace game
