#pragma once
// A decorative car in the menu: a random paint at start, and its turning tweens stop after a
// while.
#include <vector>

#include "engine/core/object.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"

namespace game {

class CarColorChange final : public engine::Component {
    WW_COMPONENT(CarColorChange)
public:
    std::vector<engine::MaterialPtr> CarColorList;
    engine::Ref<engine::MeshRenderer> bodyMesh;
    std::vector<engine::Ref<engine::TweenRotation>> tweenRotaionList;
    float DisableTime = 0.0f;  // seconds of scaled time

    void Start() override;
    void StopRotations();

    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(bodyMesh);
        for (auto& t : tweenRotaionList) map.Remap(t);
    }

    WW_METHODS(WW_METHOD(CarColorChange, StopRotations))
};

}  // namespace game
