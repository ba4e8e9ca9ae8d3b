#pragma once
// Keeps a camera orbiting a centre object at a fixed radius (menu backdrops).
#include "engine/core/engine.h"

namespace game {

class CamRotation final : public engine::Component {
    WW_COMPONENT(CamRotation)
public:
    engine::Ref<engine::GameObject> cube;    // set from `center` at start
    engine::Ref<engine::GameObject> center;  // orbited
    engine::Vec3 axis{0, 1, 0};
    engine::Vec3 desiredPosition{0, 0, 0};
    float radius = 2.0f;
    float radiusSpeed = 0.5f;     // distance correction, units per second
    float rotationSpeed = 80.0f;  // degrees per second

    void Start() override;
    void Update() override;
    void RemapRefs(const engine::CloneMap& map) override;

private:
    engine::Vec3 OnCircle(const engine::Vec3& c) const;
};

}  // namespace game
