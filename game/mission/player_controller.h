#pragma once
// The player car's side of the mission: entering a bay's yellow ring parks the car and starts the
// task's timer; gates work the paint booth's door and the chase camera; green rings and stars
// count towards the bonuses; the delivery point ends the level; touching a hurdle is a crash.
// It also turns the arrow above the car towards the current target.
#include "engine/core/object.h"

namespace game {

class LevelManager;
class SoundController;
class UIManager;
class VehicleCamera;

class PlayerController final : public engine::Component {
    WW_COMPONENT(PlayerController)
public:
    engine::Ref<UIManager> ui_manager;
    engine::Ref<SoundController> soundController;
    engine::Ref<LevelManager> levelManager;
    engine::Ref<VehicleCamera> vehicleCamera;
    engine::Ref<engine::GameObject> starParticlesEffect;  // template spawned where a star is taken
    int followCounter = 0;                                // 1 once parked in the paint booth
    engine::Ref<engine::GameObject> target;               // what the arrow points at
    engine::Ref<engine::GameObject> arrowPointer;

    static constexpr float kRingRemovalDelay = 0.2f;
    static constexpr float kLiftCameraSeconds = 3.0f;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    // A revived car still touches the hurdle that wrecked it; the first contacts after the
    // revive must not wreck it again.
    void IgnoreHurdlesFor(float seconds);

    // Clears the camera's circling after the lift's first seconds.
    void LifterCameraBack();
    WW_METHODS(WW_METHOD(PlayerController, LifterCameraBack))
    void RemapRefs(const engine::CloneMap& map) override;

private:
    void HoldCameraAt(engine::GameObject& gate, bool hold);
    // Frees the camera when the car leaves the gate that holds it (null: when that gate is gone).
    void ReleaseCameraFrom(const engine::GameObject* gate);
    engine::Ref<engine::GameObject> holdingGate_;
    bool cameraHeld_ = false;
    void Park(const engine::Ref<engine::GameObject>& anchor);
    void ReleaseInputs();
    void StopCar();
    void SetKinematic(bool on);
    void MeetCustomer();

    double hurdlesIgnoredUntil_ = -1.0;  // level time
};

}  // namespace game
