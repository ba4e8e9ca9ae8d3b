#pragma once
// The quit confirmation opened by the menu's exit button.
#include "engine/core/object.h"
#include "game/core/sound_controller.h"

namespace game {

class QuitUIController final : public engine::Component {
    WW_COMPONENT(QuitUIController)
public:
    engine::Ref<SoundController> soundController;  // found at start

    void Start() override;
    void YesPressed();  // click, then quit the app
    void NoPressed();   // click, then release what nothing uses; the scene's wiring closes the panel

    WW_METHODS(WW_METHOD(QuitUIController, YesPressed), WW_METHOD(QuitUIController, NoPressed))

private:
    void Click();
};

}  // namespace game
