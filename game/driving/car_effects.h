#pragma once
// The car's presentation, run by the controller at fixed points of its physics step: brake and
// reverse lights, the three-layer engine sound, gear-change and boost sounds, boost flames, and
// at each wheel a dust or smoke effect with a surface-dependent rolling or skidding sound.
// It reads the controller's state and writes only its presentation fields.
#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "game/driving/vehicle_control.h"

namespace game {

class CarEffects final : public VehicleEffects {
    WW_COMPONENT(CarEffects)
public:
    static constexpr float kLightOn = 8.0f;       // lamp intensity when lit
    static constexpr float kLightStep = 0.5f;     // intensity change per physics step
    static constexpr float kFlameRate = 50.0f;    // boost flame particles per second
    static constexpr float kRollingVolume = 0.5f;
    static constexpr float kSkidVolume = 10.0f;   // plays at full volume

    void UpdateLights(VehicleControl& car) override;
    void UpdateBoost(VehicleControl& car, bool boosting) override;
    void WheelOnGround(VehicleControl& car, int wheel, const engine::WheelHit& hit) override;
    void WheelInAir(VehicleControl& car, int wheel) override;
    void UpdateEngineSound(VehicleControl& car) override;
    void GearChanged(VehicleControl& car) override;

    // The wheel effect's particle system and sound (null until the wheel first touched ground).
    static engine::ParticleSystem* WheelParticles(const VehicleControl& car, int wheel);
    static engine::AudioSource* WheelSound(const VehicleControl& car, int wheel);

private:
    engine::GameObject* WheelEffect(VehicleControl& car, int wheel);
};

// A lamp's lens that glows with the light beside it (brake, reverse and police lamps).
class LampGlow final : public engine::Component {
    WW_COMPONENT(LampGlow)
public:
    engine::Ref<engine::Light> light;
    engine::Ref<engine::MeshRenderer> lens;
    engine::Color glow = engine::Color::Red();
    float fullIntensity = 8.0f;  // the light's intensity at which the lens glows fully
    float unlit = 0.08f;         // glow of a dark lens, so it still reads as a lamp

    void LateUpdate() override;
    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(light);
        map.Remap(lens);
    }

private:
    float shown_ = -1.0f;
};

}  // namespace game
