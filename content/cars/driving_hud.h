#pragma once
// The driving interface: on-screen pedals, steering buttons, handbrake, boost, camera, reset,
// police-light and steering-settings buttons, and the gauges (rev dial with needle, speed, gear
// letter, boost bar), all wired to the chase camera. Plus the rig the driving scene needs around
// a car: the chase camera itself, the skid-mark layer and a small proving ground.
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace game {
class VehicleCamera;
}

namespace content {

struct DrivingHud {
    engine::GameObject* root = nullptr;  // holds every control and gauge
    engine::Button* forward = nullptr;
    engine::Button* back = nullptr;
    engine::Button* left = nullptr;
    engine::Button* right = nullptr;
    engine::Button* handbrake = nullptr;
    engine::Button* boost = nullptr;
    engine::Button* cameraSwitch = nullptr;
    engine::Button* reset = nullptr;
    engine::Button* policeLights = nullptr;
    engine::Button* settings = nullptr;        // opens the steering popup
    engine::GameObject* vehicleKeys = nullptr;  // the view, reset, siren and settings keys
    engine::GameObject* settingsPopup = nullptr;  // carries VehicleSettings; hidden at start
};

// Builds the controls under `canvas` and hands their objects and gauges to `camera`
// (backBtn, leftBtn, rightBtn, CarUI). Pedals and steering press while held.
DrivingHud BuildDrivingHud(engine::GameObject* canvas, game::VehicleCamera* camera);

// The steering-mode popup alone (tilt or buttons), hidden; BuildDrivingHud makes one.
engine::GameObject* BuildVehicleSettingsPopup(engine::GameObject* canvas);

// The main camera with its chase logic and the listener; the line of sight is blocked by the
// default layer. It finds the player car when it starts.
game::VehicleCamera* BuildChaseCamera();

// The scene's one skid-mark layer.
engine::GameObject* BuildSkidmarks();

// A proving ground: a sunlit open area with patches of asphalt, concrete, grass and gravel
// (tagged for the wheels' surface table), a wall to crash into and a few cones. `size` metres
// square, centred on the origin.
engine::GameObject* BuildProvingGround(float size = 160.0f);

}  // namespace content
