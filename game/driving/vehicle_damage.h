#pragma once
// Dents the car's body meshes where it hits something, with a crash sound whose loudness
// follows the impact. Only the car's own mesh instances are edited, never a shared model.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine {
class MeshFilter;
}

namespace game {

class VehicleDamage final : public engine::Component {
    WW_COMPONENT(VehicleDamage)
public:
    float maxMoveDelta = 1.0f;           // largest move of one vertex by one impact, world units
    float maxCollisionStrength = 50.0f;  // impact strength that gives full force
    float YforceDamp = 0.1f;             // factor on the vertical part of the relative velocity
    float demolutionRange = 0.5f;        // radius around the contact within which vertices move
    float impactDirManipulator = 0.0f;   // 0: away from the contact, 1: towards the car's centre
    std::vector<engine::Ref<engine::MeshFilter>> optionalMeshList;  // empty: every filter of the car
    engine::Ref<engine::AudioSource> crashSound;
    std::vector<engine::Ref<engine::MeshFilter>> meshfilters;  // chosen at start
    float sqrDemRange = 0.0f;
    engine::Vec3 colPointToMe{0, 0, 0};
    float colStrength = 0.0f;

    void OnMeshForce(const engine::Vec3& originPos, float force);
    void OnMeshForce(const engine::Vec4& originPosAndForce) {
        OnMeshForce(engine::Vec3(originPosAndForce), originPosAndForce.w);
    }

    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void RemapRefs(const engine::CloneMap& map) override;
};

}  // namespace game
