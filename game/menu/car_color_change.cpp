/*
 * Start paints the body and schedules StopRotations by name, so renaming that method means
 * changing the string as well.
 */
#include "game/menu/car_color_change.h"

#include "engine/core/engine.h"

namespace game {

void CarColorChange::Start() {
    if (bodyMesh && !CarColorList.empty())
        bodyMesh->SetSharedMaterial(CarColorList[size_t(engine::Random::Range(0, int(CarColorList.size())))]);
    Invoke("StopRotations", DisableTime);
}

void CarColorChange::StopRotations() {
    for (auto& t : tweenRotaionList)
        if (t) t->SetEnabled(false);  // stops where it stands
}

}  // namespace game
