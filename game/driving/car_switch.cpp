/*
 * Goes through the car list once, giving control and the camera to the car at the chosen index and
 * taking control from the others.
 */
#include "game/driving/car_switch.h"

#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_control.h"

using namespace engine;

namespace game {

// An index outside the list leaves all listed cars without control and the camera's target
// unchanged.
void CarSwitch::CurrentCarActive(int current) {
    VehicleCamera* cam = MyCamera ? MyCamera->GetComponent<VehicleCamera>() : nullptr;
    for (int i = 0; i < int(Cars.size()); ++i) {
        GameObject* car = Cars[size_t(i)].get();
        VehicleControl* vc = car ? car->GetComponent<VehicleControl>() : nullptr;
        if (!vc) continue;
        if (i == current) {
            if (cam) {
                cam->target.Reset(car);
                // Back to the chase view, because the old view number refers to the previous car's
                // viewpoints.
                cam->Switch = 0;
                cam->cameraSwitchView = vc->carSetting.cameraSwitchView;
            }
            vc->activeControl = true;
        } else {
            vc->activeControl = false;  // no input: it brakes to a stop
        }
    }
}

void CarSwitch::RemapRefs(const CloneMap& map) {
    for (auto& c : Cars) map.Remap(c);
    map.Remap(MyCamera);
}

}  // namespace game
