/*
 * Applies a steering choice in a fixed order: the mode is stored before SetButtonsPosition runs,
 * and the popup's own object is switched off last.
 */
#include "game/driving/vehicle_settings.h"

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/constants.h"
#include "game/core/sound_controller.h"
#include "game/driving/vehicle_camera.h"

using namespace engine;

namespace game {

void VehicleSettings::Start() {
    soundController.Reset(FindObjectOfType<SoundController>());
    vehicleCamera.Reset(FindObjectOfType<VehicleCamera>());
}

void VehicleSettings::ControlSelection(const std::string& val) {
    if (SoundController* sc = soundController.get()) sc->ButtonSoundPlay();
    try {
        // A string other than "tilt" is stored as "buttons".
        Constants::SetVehicleControl(val == "tilt" ? "tilt" : "buttons");
    } catch (const PrefsError& e) {
        LogError("Steering choice not saved: {}", e.what());  // the controls keep the stored mode
    }
    // The lookup is repeated here, so a camera that appeared after Start is used too.
    vehicleCamera.Reset(FindObjectOfType<VehicleCamera>());
    if (VehicleCamera* cam = vehicleCamera.get()) cam->SetButtonsPosition();
    gameObject().SetActive(false);
}

}  // namespace game
