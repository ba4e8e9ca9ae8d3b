#pragma once
// Makes one car of a list the driven one and hands the chase camera to it.
#include <vector>

#include "engine/core/engine.h"

namespace game {

class CarSwitch final : public engine::Component {
    WW_COMPONENT(CarSwitch)
public:
    std::vector<engine::Ref<engine::GameObject>> Cars;  // each carries a VehicleControl
    engine::Ref<engine::GameObject> MyCamera;          // carries the VehicleCamera

    void CurrentCarActive(int current);
    void RemapRefs(const engine::CloneMap& map) override;
};

}  // namespace game
