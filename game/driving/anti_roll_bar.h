#pragma once
// Couples the two wheels of each axle: when one side's suspension stretches further than the
// other's, the bar pushes that side down and the other up, so a hard turn leans the body less and
// keeps the inside wheels on the ground.
#include "engine/core/engine.h"

namespace game {

class VehicleControl;

class AntiRollBar final : public engine::Component {
    WW_COMPONENT(AntiRollBar)
public:
    float front = 0.0f;  // N per metre of travel difference across the front axle
    float back = 0.0f;   // the same across the back axle

    void FixedUpdate() override;
};

}  // namespace game
