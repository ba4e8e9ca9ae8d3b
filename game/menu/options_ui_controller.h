#pragma once
// The settings panel: music and sound switches and the steering choice (tilt or buttons).
#include <string>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class SoundController;

class OptionsUIController final : public engine::Component {
    WW_COMPONENT(OptionsUIController)
public:
    engine::Sprite btnOn_Img;
    engine::Sprite btnOff_Img;
    engine::Ref<engine::Image> music_Img;
    engine::Ref<engine::Image> sound_Img;
    engine::Ref<SoundController> soundController;
    engine::Sprite checkboxOn;
    engine::Sprite checkboxOff;
    engine::Ref<engine::Image> tilt_Img;
    engine::Ref<engine::Image> button_Img;

    void setBtns();
    void VehicleControlsUpdateUI();
    void MusicClicked();
    void SoundClicked();
    void CheckBoxClicked(const std::string& val);
    void BackPressed();

    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(OptionsUIController, MusicClicked), WW_METHOD(OptionsUIController, SoundClicked),
               WW_METHOD(OptionsUIController, BackPressed))

private:
    void Click();
};

}  // namespace game
