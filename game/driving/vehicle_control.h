#pragma once
// The controller on every drivable car: input, a small engine-and-gearbox model, wheel torques,
// brakes, steering and tyre grip, the boost reserve, and the wheel models' spin and suspension.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine {
class Light;
class AudioSource;
class ParticleSystem;
class AudioClip;
}  // namespace engine

namespace game {

class VehicleControl;

enum class ControlMode { simple = 1, touch = 2 };

// The car's presentation: lights, engine, boost and gear sounds, boost flames, wheel dust and
// smoke. The controller calls these at fixed points of its physics step; they read its state
// and write only its presentation fields (Pitch, PitchDelay, Particle), never the driving.
class VehicleEffects : public engine::Component {
public:
    virtual void UpdateLights(VehicleControl&) {}                // after the reverse mirroring
    virtual void UpdateBoost(VehicleControl&, bool /*boosting*/) {}  // once per wheel
    virtual void WheelOnGround(VehicleControl&, int /*wheel*/, const engine::WheelHit&) {}
    virtual void WheelInAir(VehicleControl&, int /*wheel*/) {}
    virtual void UpdateEngineSound(VehicleControl&) {}           // shiftTime already counted down
    virtual void GearChanged(VehicleControl&) {}                 // a shift was accepted
};

struct ConnectWheel {
    bool frontWheelDrive = true;
    engine::Ref<engine::GameObject> frontRight;
    engine::Ref<engine::GameObject> frontLeft;
    bool backWheelDrive = true;
    engine::Ref<engine::GameObject> backRight;
    engine::Ref<engine::GameObject> backLeft;
};

struct WheelSetting {
    float Radius = 0.4f;
    float Weight = 1000.0f;  // the wheel collider's mass
    float Distance = 0.2f;   // suspension travel; also how far an airborne wheel model drops
};

struct CarWheels {
    ConnectWheel wheels;
    WheelSetting setting;
};

struct CarLights {
    std::vector<engine::Ref<engine::Light>> brakeLights;
    std::vector<engine::Ref<engine::Light>> reverseLights;
};

struct CarSounds {
    engine::Ref<engine::AudioSource> IdleEngine, LowEngine, HighEngine, nitro, switchGear;
};

struct CarParticles {
    engine::Ref<engine::GameObject> brakeParticlePerfab;  // template, cloned once per wheel
    engine::Ref<engine::ParticleSystem> shiftParticle1, shiftParticle2;
    std::array<engine::Ref<engine::GameObject>, 4> wheelParticle;
};

struct HitGround {
    std::string tag = "street";
    bool grounded = false;
    std::shared_ptr<engine::AudioClip> brakeSound;
    std::shared_ptr<engine::AudioClip> groundSound;
    engine::Color brakeColor;
};

struct CarSetting {
    engine::Ref<engine::GameObject> carSteer;  // optional steering-wheel model
    std::vector<HitGround> hitGround;
    std::vector<engine::Ref<engine::GameObject>> cameraSwitchView;
    float springs = 25000.0f;
    float dampers = 1500.0f;
    float carPower = 120.0f;
    float shiftPower = 150.0f;
    float brakePower = 8000.0f;
    engine::Vec3 shiftCentre{0.0f, -0.8f, 0.0f};
    float maxSteerAngle = 25.0f;
    float shiftDownRPM = 1500.0f;
    float shiftUpRPM = 2500.0f;
    float idleRPM = 500.0f;
    float stiffness = 2.0f;
    bool automaticGear = true;
    std::vector<float> gears{-10.0f, 9.0f, 6.0f, 4.5f, 3.0f, 2.5f};
    float LimitBackwardSpeed = 60.0f;
    float LimitForwardSpeed = 220.0f;
    bool showNormalGizmos = false;  // editor drawing only
};

struct WheelComponent {
    engine::Ref<engine::GameObject> wheel;  // the wheel model
    engine::Ref<engine::WheelCollider> collider;
    engine::Vec3 startPos{0, 0, 0};
    float rotation = 0.0f;   // spin angle of the model, 0..360
    float rotation2 = 0.0f;  // smoothed steering angle of the model
    float maxSteer = 0.0f;
    bool drive = false;
    float pos_y = 0.0f;  // the highest the model may rise
};

class VehicleControl final : public engine::Component {
    WW_COMPONENT(VehicleControl)
public:
    ControlMode controlMode = ControlMode::simple;
    bool activeControl = false;
    CarWheels carWheels;
    CarLights carLights;
    CarSounds carSounds;
    CarParticles carParticles;
    CarSetting carSetting;

    float steer = 0.0f;
    float accel = 0.0f;
    bool brake = false;
    bool shifmotor = false;
    float curTorque = 100.0f;
    float powerShift = 100.0f;
    bool shift = false;
    float torque = 100.0f;  // not read
    float speed = 0.0f;
    float lastSpeed = -10.0f;
    bool shifting = false;  // not read
    std::vector<float> efficiencyTable{0.6f, 0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 1.0f, 1.0f, 0.95f, 0.8f,
                                       0.7f, 0.6f, 0.5f, 0.45f, 0.4f, 0.36f, 0.33f, 0.3f, 0.2f, 0.1f, 0.05f};
    float efficiencyTableStep = 250.0f;
    float Pitch = 0.0f;
    float PitchDelay = 0.0f;
    float shiftTime = 0.0f;
    float shiftDelay = 0.0f;
    int currentGear = 0;
    bool NeutralGear = true;
    float motorRPM = 0.0f;
    bool Backward = false;
    float accelFwd = 0.0f;
    float accelBack = 0.0f;
    float steerAmount = 0.0f;
    float wantedRPM = 0.0f;
    float w_rotate = 0.0f;
    float slip = 0.0f;
    float slip2 = 0.0f;
    std::array<engine::Ref<engine::GameObject>, 4> Particle;
    engine::Vec3 steerCurAngle{0, 0, 0};
    engine::Ref<engine::Rigidbody> myRigidbody;
    std::vector<WheelComponent> wheels;  // front right, front left, back right, back left

    // The presentation hooks; found on the car at start when not set.
    engine::Ref<VehicleEffects> effects;

    void ShiftUp();
    void ShiftDown();
    WheelComponent SetWheelComponent(engine::GameObject* wheel, float maxSteer, bool drive, float pos_y);

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;
    void RemapRefs(const engine::CloneMap& map) override;

private:
    void FirstWheelPass(int index, WheelComponent& w, float& rpmSum, int& samples);
    void SecondWheelPass(WheelComponent& w, float efficiency);
    float Ratio(int gear) const;
    VehicleControl* OtherVehicle(const engine::Collision& collision) const;
};

}  // namespace game
