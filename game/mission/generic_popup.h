#pragma once
// A popup with a title, a message and one button, placed by the scene. With its back button
// showing it stands in for the crash popup (the button revives, back gives up); without, its
// button closes it and opens the garage's car list when there is one.
#include <string>

#include "engine/ui/ui.h"
#include "game/core/sound_controller.h"

namespace game {

class UIManager;
class VehicleCamera;
class VehicleSelection;

class GenericPopUp final : public engine::Component {
    WW_COMPONENT(GenericPopUp)
public:
    engine::Ref<engine::Text> title;
    engine::Ref<engine::Text> msg;
    engine::Ref<engine::Text> btnText;
    engine::Ref<engine::GameObject> backBtn;
    // Looked up before the first frame, whichever exist in the scene.
    engine::Ref<UIManager> uiManager;
    engine::Ref<VehicleCamera> vehicleCamera;
    engine::Ref<VehicleSelection> vehicleSelection;
    engine::Ref<SoundController> soundController;

    void Start() override;

    void InitPopUp(const std::string& setTitle, const std::string& setMsg, const std::string& setBtnText);
    void ButtonCLicked();
    void BackButtonCLicked();

    WW_METHODS(WW_METHOD(GenericPopUp, ButtonCLicked), WW_METHOD(GenericPopUp, BackButtonCLicked))

    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(title);
        map.Remap(msg);
        map.Remap(btnText);
        map.Remap(backBtn);
    }

private:
    void Click();
};

}  // namespace game
