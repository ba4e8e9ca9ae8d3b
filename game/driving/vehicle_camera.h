#pragma once
// The chase camera on the driving scene's main camera, and the bridge between the on-screen
// driving controls and the player's car: pedals, steering, handbrake, boost, camera views,
// reset and police lights go through here; it also draws the speed, rev, gear and boost gauges.
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace engine {
class Camera;
class Image;
class Text;
}  // namespace engine

namespace game {

class VehicleControl;

class VehicleCamera final : public engine::Component {
    WW_COMPONENT(VehicleCamera)
public:
    enum class vehicleConrtrol { TiltControl = 0, ButtonsControl = 1 };

    struct CarUIClass {
        engine::Ref<engine::Image> tachometerNeedle;
        engine::Ref<engine::Image> barShiftGUI;  // boost bar, scaled along x
        engine::Ref<engine::Text> speedText;
        engine::Ref<engine::Text> GearText;
    };

    vehicleConrtrol v_Control = vehicleConrtrol::TiltControl;
    engine::Ref<engine::GameObject> backBtn;
    engine::Ref<engine::GameObject> leftBtn, rightBtn;
    engine::Ref<engine::GameObject> target;  // the player car
    float smooth = 0.3f;
    float distance = 5.0f;
    float height = 1.0f;
    float Angle = 20.0f;
    std::vector<engine::Ref<engine::GameObject>> cameraSwitchView;
    int lineOfSightMask = 0;  // layers that block the view; none by default
    float lineOfSightRadius = 0.4f;  // the camera's own size: it stops this far from a wall
    float lineOfSightEaseOut = 6.0f; // metres per second the camera backs out after a wall
    CarUIClass CarUI;
    float yVelocity = 0.0f, xVelocity = 0.0f;
    int Switch = 0;  // 0 chase view, k >= 1 viewpoint k - 1
    int gearst = 0;
    float thisAngle = -150.0f;
    float restTime = 0.0f;
    engine::Ref<engine::Rigidbody> myRigidbody;
    engine::Ref<VehicleControl> carScript;
    int PLValue = 0;
    bool isAnimate = false;     // hold still (mission set pieces)
    bool isEndingPoint = false; // circle the car
    engine::Ref<engine::Camera> myCam;

    // Layout x of the backward pedal in the two steering modes (canvas units).
    static constexpr float kBackBtnTiltX = -448.4f;
    static constexpr float kBackBtnButtonsX = 275.0f;

    // On-screen controls.
    void CarAccelForward(float amount);
    void CarAccelBack(float amount);
    void CarSteer(float amount);
    // Steering buttons and keys: held direction -1, 0 or 1. The car's steering then ramps towards
    // it, and the further the faster the car goes, so a held button turns rather than spins it.
    void CarSteerHold(float direction);
    void CarSteerGyro();
    void CarHandBrake(bool HBrakeing);
    void CarShift(bool Shifting);
    void CameraSwitch();
    void RestCar();
    void PoliceLightSwitch();
    void SetButtonsPosition();
    void ShowCarUI();
    float AdjustLineOfSight(const engine::Vec3& from, const engine::Vec3& direction) const;

    void Start() override;
    void OnEnable() override;
    void LateUpdate() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(VehicleCamera, CameraSwitch), WW_METHOD(VehicleCamera, RestCar),
               WW_METHOD(VehicleCamera, PoliceLightSwitch), WW_METHOD(VehicleCamera, SetButtonsPosition),
               WW_METHOD(VehicleCamera, ShowCarUI))

    // The car the camera takes at start: the active object tagged "Player" that carries a
    // VehicleControl, else the first car that takes input.
    static engine::GameObject* FindPlayerCar();

private:
    void AttachTo(engine::GameObject* car);
    void KeyboardControls();
    void ChaseView(float dt);
    void ViewpointView(float dt);

    // What the keyboard and a game controller held last frame, so they press and let go of
    // the controls like a finger would and never fight a held on-screen button.
    struct HeldKeys {
        float forward = 0, back = 0, steer = 0;
        bool handbrake = false, boost = false;
    } keys_;
    void RampSteering(float dt);
    float sightDistance_ = -1.0f;  // the chase distance in use; negative until the first chase frame
    float steerHeld_ = 0.0f;  // direction of the held steering button or key
    float steerRamp_ = 0.0f;  // the amount the hold has built up
};

}  // namespace game
