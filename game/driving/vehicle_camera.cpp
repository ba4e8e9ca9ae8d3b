/*
 * Follows the player's car, either from behind or from one of its viewpoints, and carries the
 * driver's controls and the dashboard. Control methods write straight into the attached
 * VehicleControl, except the steering hold, which is stored and ramped each frame. LateUpdate sets
 * the order: tilt steering, the ending orbit, reattaching to a changed target, dashboard, keys,
 * steering ramp and finally the view. Start finds the car, and the cached controller and rigidbody
 * are refreshed together through AttachTo.
 */
#include "game/driving/vehicle_camera.h"

#include <cmath>
#include <string>

#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/driving/police_lights.h"
#include "game/driving/vehicle_control.h"

using namespace engine;

namespace game {

// ---- the controls' writes into the car ----

void VehicleCamera::CarAccelForward(float amount) {
    if (VehicleControl* car = carScript.get()) car->accelFwd = amount;
}

void VehicleCamera::CarAccelBack(float amount) {
    if (VehicleControl* car = carScript.get()) car->accelBack = amount;
}

void VehicleCamera::CarSteer(float amount) {
    if (VehicleControl* car = carScript.get()) car->steerAmount = amount;
}

// Only remembers the direction; RampSteering turns it into a steering amount over the following
// frames.
void VehicleCamera::CarSteerHold(float direction) { steerHeld_ = Clamp(direction, -1.0f, 1.0f); }

// Full lock is only reached slowly and at walking pace: at speed the held amount shrinks so the
// turn asks for about the grip the tyres have (the car's own steering narrows too).
void VehicleCamera::RampSteering(float dt) {
    // With nothing held and the ramp at rest, steerAmount is left alone. The frame that brings the
    // ramp back to zero still writes that zero, so the wheels end up straight.
    if (steerHeld_ == 0.0f && steerRamp_ == 0.0f) return;
    VehicleControl* car = carScript.get();
    if (!car) return;
    constexpr float kBuildUp = 2.5f, kLetGo = 6.0f;  // per second
    constexpr float kGripSpeed = 20.0f;               // speed at which the hold starts to shrink
    constexpr float kLeast = 0.12f;
    const float speed = std::isfinite(car->speed) ? car->speed : 0.0f;
    // Full lock up to speed 20, half of it at 40, and never less than 0.12, which is reached at
    // about 167.
    const float reach = Clamp(kGripSpeed / std::max(speed, 1.0f), kLeast, 1.0f);
    const float wanted = steerHeld_ * reach;
    // Turning further the same way, or starting from centre, uses the slow rate. Releasing or
    // steering to the other side uses the fast one, so a correction takes effect quickly.
    const bool outwards = std::fabs(wanted) > std::fabs(steerRamp_) && wanted * steerRamp_ >= 0.0f;
    steerRamp_ = MoveTowards(steerRamp_, wanted, (outwards ? kBuildUp : kLetGo) * dt);
    car->steerAmount = steerRamp_;
}

// The lateral reading goes through unclamped: the car's own steering rate limits it. On a
// desktop the input backend leans a virtual tilt with the steering keys or the stick.
void VehicleCamera::CarSteerGyro() {
    if (VehicleControl* car = carScript.get()) car->steerAmount = Input::acceleration().x;
}

void VehicleCamera::CarHandBrake(bool HBrakeing) {
    if (VehicleControl* car = carScript.get()) car->brake = HBrakeing;
}

void VehicleCamera::CarShift(bool Shifting) {
    if (VehicleControl* car = carScript.get()) car->shift = Shifting;
}

void VehicleCamera::CameraSwitch() {
    // View 0 is the chase view and 1 to size are the viewpoints, so three viewpoints give 0, 1, 2,
    // 3 and then 0 again.
    Switch++;
    if (Switch > int(cameraSwitchView.size())) Switch = 0;
}

void VehicleCamera::RestCar() {
    // Ignored until the two-second wait from the previous use has run down in LateUpdate;
    // otherwise repeated presses would pile up upward force.
    if (restTime != 0.0f) return;
    Rigidbody* rb = myRigidbody.get();
    if (!rb) return;
    rb->AddForce(Vec3(0, 500000.0f, 0));
    // Levels pitch and roll and turns the car to the camera's heading, not its own.
    rb->MoveRotation(EulerToQuat({0, transform().eulerAngles().y, 0}));
    restTime = 2.0f;
}

void VehicleCamera::PoliceLightSwitch() {
    GameObject* car = target.get();
    PoliceLights* lights = car ? car->GetComponentInChildren<PoliceLights>(true) : nullptr;
    if (!lights) return;
    PLValue = PLValue + 1 < 2 ? PLValue + 1 : 0;
    lights->activeLight = PLValue == 1;
}

void VehicleCamera::SetButtonsPosition() {
    // The setting is read at start and on each enable, so a change made while this component is
    // disabled shows when it is enabled again.
    const bool tilt = Constants::GetVehicleControl() == "tilt";
    v_Control = tilt ? vehicleConrtrol::TiltControl : vehicleConrtrol::ButtonsControl;
    if (GameObject* b = leftBtn.get()) b->SetActive(!tilt);
    if (GameObject* b = rightBtn.get()) b->SetActive(!tilt);
    if (GameObject* b = backBtn.get()) {
        const Vec3 at = b->transform.localPosition();
        b->transform.SetLocalPosition({tilt ? kBackBtnTiltX : kBackBtnButtonsX, at.y, at.z});
    }
}

void VehicleCamera::ShowCarUI() {
    VehicleControl* car = carScript.get();
    if (!car) return;
    gearst = car->currentGear;
    // A non-finite speed is shown as 0, because converting it to an integer below would be
    // undefined.
    const float speed = std::isfinite(car->speed) ? car->speed : 0.0f;

    if (Text* t = CarUI.speedText.get()) t->text = std::to_string(static_cast<long long>(speed));

    if (Text* g = CarUI.GearText.get()) {
        static const Color kNeutral = Color::White(), kReverse = Color::Red(), kDrive = Color::Green();
        std::string letter;
        Color color;
        // A manual gearbox shows its real state. An automatic one shows N at walking pace or below
        // whatever the gear, and R only when gear 0 is actually moving.
        if (!car->carSetting.automaticGear) {
            if (car->NeutralGear)
                letter = "N", color = kNeutral;
            else if (gearst == 0)
                letter = "R", color = kReverse;
            else
                letter = std::to_string(gearst), color = kDrive;
        } else {
            if (gearst > 0 && speed > 1)
                letter = std::to_string(gearst), color = kDrive;
            else if (speed <= 1)
                letter = "N", color = kNeutral;
            else
                letter = "R", color = kReverse;
        }
        g->text = letter;
        g->color = color;
    }

    // Twenty revs per degree: 0 rpm gives -175, 3500 gives 0, and from 5300 the needle rests at
    // its 90 degree stop.
    thisAngle = Clamp(car->motorRPM / 20.0f - 175.0f, -180.0f, 90.0f);
    if (Image* needle = CarUI.tachometerNeedle.get())
        needle->transform().SetLocalRotation(EulerToQuat({0, 0, -thisAngle}));
    // powerShift is a percentage here: 100 fills the bar, 50 halves its width.
    if (Image* bar = CarUI.barShiftGUI.get()) bar->transform().SetLocalScale({car->powerShift / 100.0f, 1, 1});
}

float VehicleCamera::AdjustLineOfSight(const Vec3& from, const Vec3& direction) const {
    if (lineOfSightMask == 0) return distance;  // nothing can block the view
    // A sphere rather than a ray, so the lens never grazes into a wall, sign or roof edge.
    RaycastHit hit;
    if (Physics::SphereCast(from, lineOfSightRadius, direction, distance, hit, lineOfSightMask)) return hit.distance;
    return distance;
}

// ---- start-up ----

GameObject* VehicleCamera::FindPlayerCar() {
    Engine& e = Engine::Current();
    // The tag may sit on a child of the car, so the controller is looked up through the parents.
    // Without a tagged car, the first one under active control is taken.
    for (GameObject* g : e.FindGameObjectsWithTag("Player"))
        if (auto* vc = g->GetComponentInParent<VehicleControl>()) return &vc->gameObject();
    for (VehicleControl* vc : e.FindObjectsOfType<VehicleControl>())
        if (vc->activeControl) return &vc->gameObject();
    return nullptr;
}

// Keeps target, controller and rigidbody on the same car; null clears all three. The viewpoint
// list is not touched, so whoever changes the car has to set it too.
void VehicleCamera::AttachTo(GameObject* car) {
    target.Reset(car);
    carScript.Reset(car ? car->GetComponent<VehicleControl>() : nullptr);
    myRigidbody.Reset(car ? car->GetComponent<Rigidbody>() : nullptr);
}

void VehicleCamera::Start() {
    AttachTo(FindPlayerCar());
    if (VehicleControl* car = carScript.get()) cameraSwitchView = car->carSetting.cameraSwitchView;
    SetButtonsPosition();
}

void VehicleCamera::OnEnable() { SetButtonsPosition(); }

void VehicleCamera::RemapRefs(const CloneMap& map) {
    for (auto* r : {&backBtn, &leftBtn, &rightBtn, &target}) map.Remap(*r);
    for (auto& v : cameraSwitchView) map.Remap(v);
    map.Remap(CarUI.tachometerNeedle);
    map.Remap(CarUI.barShiftGUI);
    map.Remap(CarUI.speedText);
    map.Remap(CarUI.GearText);
    map.Remap(myRigidbody);
    map.Remap(carScript);
    map.Remap(myCam);
}

// ---- every frame ----

void VehicleCamera::KeyboardControls() {
    VehicleControl* car = carScript.get();
    if (!car || car->controlMode != ControlMode::touch) {
        // Forgetting the key state means that a key still held on return to touch mode counts as a
        // change and is sent again.
        keys_ = {};
        return;
    }
    const float vertical = Input::GetAxisRaw("Vertical");
    const float forward = vertical > 0 ? vertical : 0.0f;
    // Stays negative: accelBack receives -1 for a fully pressed back key, not 1.
    const float back = vertical < 0 ? vertical : 0.0f;
    // Only changes are sent. An idle keyboard therefore does not overwrite, frame after frame, a
    // value that another caller has set through the same methods.
    if (forward != keys_.forward) CarAccelForward(forward);
    if (back != keys_.back) CarAccelBack(back);
    keys_.forward = forward;
    keys_.back = back;

    if (v_Control == vehicleConrtrol::ButtonsControl) {
        const float steer = Input::GetAxisRaw("Horizontal");
        if (steer != keys_.steer) CarSteerHold(steer);
        keys_.steer = steer;
    } else {
        keys_.steer = 0;  // the tilt owns the steering
    }

    const bool handbrake = Input::GetButton("Jump");
    if (handbrake != keys_.handbrake) CarHandBrake(handbrake);
    keys_.handbrake = handbrake;
    const bool boost = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift);
    if (boost != keys_.boost) CarShift(boost);
    keys_.boost = boost;

    if (Input::GetKeyDown(Key::R)) RestCar();
    if (Input::GetKeyDown(Key::P)) PoliceLightSwitch();
}

void VehicleCamera::LateUpdate() {
    const float dt = Time::deltaTime();

    // Placed before the ending check, so tilt steering keeps reaching the car during the final
    // orbit.
    if (v_Control == vehicleConrtrol::TiltControl) CarSteerGyro();

    // The ending orbit turns 20 degrees per second, a full circle in 18 seconds, and skips the
    // dashboard, keys and normal views.
    if (isEndingPoint) {
        if (GameObject* car = target.get()) transform().RotateAround(car->transform.position(), Vec3(0, 1, 0), dt * 20.0f);
        if (Camera* cam = myCam.get(); cam && cam->fieldOfView != 30.0f)
            cam->fieldOfView = Lerp(cam->fieldOfView, 45.0f, dt * 5.0f);
        return;
    }

    GameObject* car = target.get();
    if (!car) return;
    // The car switch may have handed over another car: follow whatever the target now is.
    if (!carScript || &carScript->gameObject() != car) AttachTo(car);

    // Counted down before the keys are read, so a reset is possible in the same frame the wait
    // ends.
    if (restTime != 0.0f) restTime = MoveTowards(restTime, 0.0f, dt);

    ShowCarUI();
    // A held camera (a gate) still drives: only the view stands still.
    KeyboardControls();
    // Comes after the keys so that a steering key pressed in this frame already counts.
    if (v_Control == vehicleConrtrol::ButtonsControl) RampSteering(dt);
    if (isAnimate) return;

    const float speed = carScript ? carScript->speed : 0.0f;
    // The view widens with speed: 60 degrees at rest, 70 at speed 100 and no more than 90 from 300
    // on.
    if (Camera* cam = GetComponent<Camera>()) cam->fieldOfView = Clamp(speed / 10.0f + 60.0f, 52.0f, 90.0f);

    if (Input::GetKeyDown(Key::C)) CameraSwitch();

    if (Switch >= 1)
        ViewpointView(dt);
    else
        ChaseView(dt);
}

void VehicleCamera::ViewpointView(float dt) {
    GameObject* view = Switch <= int(cameraSwitchView.size()) ? cameraSwitchView[size_t(Switch - 1)].get() : nullptr;
    if (!view) {
        // The list shrank (another car) or the viewpoint is gone: back to the chase view.
        Switch = 0;
        ChaseView(dt);
        return;
    }
    // The position is taken over directly so the camera stays fixed to the car; only the rotation
    // is eased.
    transform().SetPosition(view->transform.position());
    Quat from = transform().rotation(), to = view->transform.rotation();
    if (glm::dot(from, to) < 0) to = -to;  // blend along the short arc
    // At a frame of 0.02 s a tenth of the remaining turn is made; the clamp prevents overshoot in
    // frames longer than 0.2 s.
    const float t = Clamp01(dt * 5.0f);
    // A weighted sum of two rotations is shorter than unit length, so it must be normalised before
    // use.
    transform().SetRotation(glm::normalize(from * (1.0f - t) + to * t));
}

// Smooths the angles first and then derives the position from the finished rotation, so the pivot
// above the car stays in the centre of the view. Needs a valid target, which LateUpdate has
// checked.
void VehicleCamera::ChaseView(float dt) {
    const Transform& car = target->transform;
    const Vec3 camAngles = transform().eulerAngles();
    const Vec3 carAngles = car.eulerAngles();
    // xVelocity and yVelocity carry the smoothing speed from one frame to the next, so pitch and
    // yaw each need their own.
    const float pitch = SmoothDampAngle(camAngles.x, carAngles.x + Angle, xVelocity, smooth, dt);
    const float yaw = SmoothDampAngle(camAngles.y, carAngles.y, yVelocity, smooth, dt);
    // Roll is fixed at zero, so the horizon stays level when the car leans.
    transform().SetEulerAngles({pitch, yaw, 0});
    const Vec3 direction = transform().rotation() * Vec3(0, 0, -1);
    // The pivot itself stays clear of a roof above the car (a raised lift, a low bay).
    float up = height;
    RaycastHit above;
    if (lineOfSightMask != 0 && height > 0 &&
        Physics::SphereCast(car.position(), lineOfSightRadius, {0, 1, 0}, height, above, lineOfSightMask))
        up = above.distance;
    const Vec3 pivot = car.position() + Vec3(0, up, 0);
    // In at once before a wall, back out gently once it is passed.
    const float wanted = AdjustLineOfSight(pivot, direction);
    // A negative sightDistance_ means there is no earlier distance to ease from, so the measured
    // one is used directly.
    if (sightDistance_ < 0 || wanted < sightDistance_)
        sightDistance_ = wanted;
    else
        sightDistance_ = MoveTowards(sightDistance_, wanted, lineOfSightEaseOut * dt);
    transform().SetPosition(pivot + direction * sightDistance_);
}

}  // namespace game
