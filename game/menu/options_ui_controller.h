#pragma once
// The settings panel: music and sound switches, the steering choice (tilt or buttons) and the
// picture detail (the 3D view's share of the window's pixels).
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
    engine::Ref<engine::Text> renderScale_Text;

    void setBtns();
    void VehicleControlsUpdateUI();
    void MusicClicked();
    void SoundClicked();
    void CheckBoxClicked(const std::string& val);
    void RenderScaleClicked();  // the next detail step, kept and applied at once
    void BackPressed();

    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(OptionsUIController, MusicClicked), WW_METHOD(OptionsUIController, SoundClicked),
               WW_METHOD(OptionsUIController, BackPressed), WW_METHOD(OptionsUIController, RenderScaleClicked))

private:
    void Click();
};

}  // namespace game
