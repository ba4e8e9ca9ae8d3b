#pragma once
// The in-game steering popup: tilt or on-screen buttons, stored in the progress store and
// applied to the on-screen controls at once.
#include <string>

#include "engine/core/engine.h"

namespace game {

class SoundController;
class VehicleCamera;

class VehicleSettings final : public engine::Component {
    WW_COMPONENT(VehicleSettings)
public:
    engine::Ref<SoundController> soundController;  // may be absent
    engine::Ref<VehicleCamera> vehicleCamera;

    // Bound to the popup's two choices with "tilt" or "buttons".
    void ControlSelection(const std::string& val);
    void TiltClicked() { ControlSelection("tilt"); }
    void ButtonsClicked() { ControlSelection("buttons"); }

    void Start() override;

    WW_METHODS(WW_METHOD(VehicleSettings, TiltClicked), WW_METHOD(VehicleSettings, ButtonsClicked))
};

}  // namespace game
