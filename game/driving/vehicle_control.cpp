/*
 * Drives an arcade car on four wheel colliders that Awake builds from the wheel models. Each
 * physics step turns input into accel, steer, brake and shift, lets the automatic gearbox act,
 * then visits the wheels twice. The first visit gathers wheel rpm and sets brakes, grip and the
 * torque source; engine speed and efficiency come from that, and the second visit applies torque
 * and steering. Values such as slip, curTorque and powerShift belong to the car but change during
 * each wheel's visit, so the wheel count affects their rates. Collisions with another vehicle
 * raise that vehicle's slip2, which fades in its own steps.
 */
#include "game/driving/vehicle_control.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/input/input.h"

using namespace engine;

namespace game {

namespace {
constexpr float kSpeedUnit = 2.7f;   // metres per second to the game's speed unit
// Both the engine speed that full throttle asks for and the ceiling of the rev limiter.
constexpr float kMaxRPM = 5500.0f;
}  // namespace

// ---- set-up ----

WheelComponent VehicleControl::SetWheelComponent(GameObject* wheel, float maxSteer, bool drive, float /*pos_y*/) {
    WheelComponent result;
    // A missing model gives an empty component; both wheel passes skip it because it has no
    // collider.
    if (!wheel) return result;
    GameObject* holder = CreateObject(wheel->name + "WheelCollider", &gameObject());
    holder->transform.SetPosition(wheel->transform.position());
    // The rotation comes from the car, not the wheel model, so a model authored at an odd angle
    // still gets a collider that rolls along the car.
    holder->transform.SetRotation(transform().rotation());
    result.wheel.Reset(wheel);
    result.collider.Reset(holder->AddComponent<WheelCollider>());
    result.drive = drive;
    result.maxSteer = maxSteer;
    result.pos_y = holder->transform.localPosition().y;
    result.startPos = holder->transform.localPosition();
    return result;
}

void VehicleControl::Awake() {
    // The automatic branches of ShiftUp and ShiftDown leave NeutralGear alone, and SecondWheelPass
    // cuts torque while it is set, so an automatic car would never drive without this.
    if (carSetting.automaticGear) NeutralGear = false;
    myRigidbody.Reset(GetComponent<Rigidbody>());
    // There are four slots even when a model is missing, so indices 2 and 3 remain the back wheels
    // and FixedUpdate's size check passes.
    wheels.assign(4, WheelComponent{});
    const ConnectWheel& cw = carWheels.wheels;
    GameObject* models[4] = {cw.frontRight.get(), cw.frontLeft.get(), cw.backRight.get(), cw.backLeft.get()};
    for (int i = 0; i < 4; ++i) {
        bool front = i < 2;
        if (!models[i]) {
            LogError("VehicleControl on {}: wheel model {} is missing", gameObject().name, i);
            continue;
        }
        // Back wheels get a lock of 0, so the steering code can treat all four alike.
        wheels[size_t(i)] = SetWheelComponent(models[i], front ? carSetting.maxSteerAngle : 0.0f,
                                              front ? cw.frontWheelDrive : cw.backWheelDrive,
                                              models[i]->transform.localPosition().y);
    }
    // The resting rotation is kept because FixedUpdate adds the steering turn to it afresh,
    // instead of accumulating turns.
    if (carSetting.carSteer) steerCurAngle = carSetting.carSteer->transform.localEulerAngles();
    const WheelSetting& ws = carWheels.setting;
    for (WheelComponent& w : wheels) {
        WheelCollider* c = w.collider.get();
        if (!c) continue;
        c->suspensionDistance = ws.Distance;
        c->suspensionSpring.spring = carSetting.springs;
        c->suspensionSpring.damper = carSetting.dampers;
        c->radius = ws.Radius;
        c->mass = ws.Weight;
        c->forwardFriction.asymptoteValue = 5000.0f;
        c->forwardFriction.extremumSlip = 2.0f;
        c->forwardFriction.asymptoteSlip = 20.0f;
        c->forwardFriction.stiffness = carSetting.stiffness;
        c->sidewaysFriction.asymptoteValue = 7500.0f;
        c->sidewaysFriction.asymptoteSlip = 2.0f;
        c->sidewaysFriction.stiffness = carSetting.stiffness;
    }
    if (!myRigidbody) LogError("VehicleControl on {} has no Rigidbody", gameObject().name);
    if (carSetting.gears.empty()) LogError("VehicleControl on {} has no gears", gameObject().name);
}

void VehicleControl::Start() {
    if (!effects) effects.Reset(GetComponent<VehicleEffects>());
}

void VehicleControl::RemapRefs(const CloneMap& map) {
    ConnectWheel& cw = carWheels.wheels;
    for (auto* r : {&cw.frontRight, &cw.frontLeft, &cw.backRight, &cw.backLeft, &carSetting.carSteer,
                    &carParticles.brakeParticlePerfab})
        map.Remap(*r);
    for (auto& v : carSetting.cameraSwitchView) map.Remap(v);
    for (auto& p : Particle) map.Remap(p);
    for (WheelComponent& w : wheels) {
        map.Remap(w.wheel);
        map.Remap(w.collider);
    }
    map.Remap(myRigidbody);
    map.Remap(effects);
}

// ---- gears ----

float VehicleControl::Ratio(int gear) const {
    // A gear outside the list yields 0, which means no torque and no engine speed rather than a
    // read past the end.
    const auto& g = carSetting.gears;
    return gear >= 0 && gear < int(g.size()) ? g[size_t(gear)] : 0.0f;
}

void VehicleControl::ShiftUp() {
    float now = float(Time::timeSinceLevelLoad());
    // shiftDelay is a point in level time, not a duration: shifts in either direction are refused
    // until it passes. An upshift sets it 1 second ahead, a downshift 0.1.
    if (now < shiftDelay) return;
    if (currentGear >= int(carSetting.gears.size()) - 1) return;
    // The hook runs before the change, so it still sees the old gear.
    if (effects) effects->GearChanged(*this);
    // In a manual car gear 0 means both reverse and neutral, and NeutralGear tells them apart. The
    // order upwards is reverse, neutral, first.
    if (!carSetting.automaticGear && currentGear == 0) {
        if (!NeutralGear)
            NeutralGear = true;  // reverse to neutral
        else {
            NeutralGear = false;  // neutral to first
            currentGear = 1;
        }
    } else {
        currentGear++;
    }
    shiftDelay = now + 1.0f;
    shiftTime = 1.5f;
}

void VehicleControl::ShiftDown() {
    float now = float(Time::timeSinceLevelLoad());
    if (now < shiftDelay) return;
    // Gear 0 without neutral is reverse, the bottom of the range.
    if (currentGear < 1 && !NeutralGear) return;
    if (effects) effects->GearChanged(*this);
    if (!carSetting.automaticGear) {
        if (currentGear == 0)
            NeutralGear = false;  // neutral to reverse
        else if (currentGear == 1 && !NeutralGear) {
            currentGear = 0;  // first to neutral
            NeutralGear = true;
        } else if (currentGear > 1)
            currentGear--;
    } else if (currentGear > 0) {
        currentGear--;
    }
    shiftDelay = now + 0.1f;
    shiftTime = 2.0f;
}

// ---- every frame ----

void VehicleControl::Update() {
    if (carSetting.automaticGear || !activeControl) return;
    if (Input::GetKeyDown(Key::PageUp)) {
        ShiftUp();
        LogInfo("page up call");
    }
    if (Input::GetKeyDown(Key::PageDown)) {
        ShiftDown();
        LogInfo("page down call");
    }
}

// ---- every physics step ----

void VehicleControl::FixedUpdate() {
    Rigidbody* rb = myRigidbody.get();
    if (!rb || carSetting.gears.empty() || wheels.size() != 4) return;
    VehicleEffects* fx = effects.get();

    // 1. Speed; a sudden stop (a crash) loses grip.
    speed = glm::length(rb->velocity()) * kSpeedUnit;
    // A fall from 60 to 45 in one step sets slip to 60 / 15 = 4, which divides the grip until
    // FirstWheelPass eases it back. lastSpeed starts at -10, so the first step cannot trigger
    // this.
    if (speed < lastSpeed - 10.0f && slip < 10.0f) slip = lastSpeed / 15.0f;
    lastSpeed = speed;
    if (slip2 != 0) slip2 = MoveTowards(slip2, 0.0f, 0.1f);

    // 2.
    rb->SetCenterOfMass(carSetting.shiftCentre);

    // 3. Input.
    const bool driven = carWheels.wheels.frontWheelDrive || carWheels.wheels.backWheelDrive;
    if (!activeControl) {
        shift = brake = false;
        steer = accel = 0.0f;
    } else if (controlMode == ControlMode::touch) {
        // The forward pedal wins when both are held. Brake and shift are not written in touch mode
        // and keep what was set from outside.
        accel = accelFwd != 0.0f ? accelFwd : accelBack;
        steer = MoveTowards(steer, steerAmount, 0.07f);
    } else if (controlMode == ControlMode::simple) {
        accel = 0.0f;
        brake = shift = false;
        if (driven) {
            steer = MoveTowards(steer, Input::GetAxis("Horizontal"), 0.2f);
            accel = Input::GetAxis("Vertical");
            brake = Input::GetButton("Jump");
            shift = Input::GetKey(Key::LeftShift) || Input::GetKey(Key::RightShift);
        }
    }
    if (!driven) accel = 0.0f;

    // 4. Steering-wheel model.
    if (GameObject* sw = carSetting.carSteer.get())
        sw->transform.SetLocalEulerAngles(steerCurAngle + Vec3(0, 0, steer * -120.0f));

    // 5. Automatic gearbox.
    if (carSetting.automaticGear) {
        // Gear 0 is reverse here, and changing between it and first waits until the car has nearly
        // stopped. These two cases come first so the rpm rules below cannot shift at that moment.
        if (currentGear == 0 && accel > 0) {
            if (speed < 5) ShiftUp();
        } else if (currentGear == 1 && accel < 0) {
            if (speed < 5) ShiftDown();
        } else if (motorRPM > carSetting.shiftUpRPM && accel > 0 && speed > 10 && !brake) {
            ShiftUp();
        } else if (motorRPM < carSetting.shiftDownRPM && currentGear >= 2) {
            ShiftDown();
        }
    }

    // 6. Reverse mirroring: in reverse, pulling back drives and pushing forward brakes.
    if (speed < 1) Backward = true;
    // This must follow the gearbox, which reads the unflipped pedal. Backward needs a near stop to
    // become true, so a car still rolling in gear 0 is not mirrored early; with a reverse ratio of
    // -10 the flip applies below speed 100.
    if (currentGear != 0)
        Backward = false;
    else if (Backward && speed < Ratio(0) * -10.0f)
        accel = -accel;

    // 7.
    if (fx) fx->UpdateLights(*this);

    // 8.
    wantedRPM = (kMaxRPM * accel) * 0.1f + wantedRPM * 0.9f;

    // 9.
    float rpmSum = 0.0f;
    int samples = 0;
    // All four visits must finish before the average below is taken, and before torque uses the
    // resulting efficiency.
    for (int i = 0; i < 4; ++i) FirstWheelPass(i, wheels[size_t(i)], rpmSum, samples);

    // 10. Engine speed, with the rev limiter's kick-back.
    float r = samples > 1 ? rpmSum / float(samples) : rpmSum;
    // Moves 5% of the way each step. Driven wheels averaging 300 rpm in a gear of ratio 9 pull the
    // engine towards 2700; the absolute value handles the negative reverse ratio.
    motorRPM = 0.95f * motorRPM + 0.05f * std::fabs(r * Ratio(currentGear));
    if (motorRPM > kMaxRPM) motorRPM = 5200.0f;
    float efficiency = 1.0f;
    if (!efficiencyTable.empty()) {
        float band = efficiencyTableStep > 0 ? motorRPM / efficiencyTableStep : 0.0f;
        size_t last = efficiencyTable.size() - 1;
        // With a step of 250, 2600 rpm gives band 10.4 and so entry 10. Speeds past the table use
        // its last entry, and a step of zero or less uses the first.
        size_t index = band >= 0 && band < float(last) ? size_t(band) : (band >= float(last) ? last : 0);
        efficiency = efficiencyTable[index];
    }

    // 11.
    for (WheelComponent& w : wheels) SecondWheelPass(w, efficiency);

    // 12.
    shiftTime = MoveTowards(shiftTime, 0.0f, 0.1f);
    if (fx) fx->UpdateEngineSound(*this);
}

void VehicleControl::FirstWheelPass(int index, WheelComponent& w, float& rpmSum, int& samples) {
    WheelCollider* c = w.collider.get();
    GameObject* model = w.wheel.get();
    if (!c || !model) return;
    const float dt = Time::deltaTime();
    VehicleEffects* fx = effects.get();

    // 1. Engine-speed sample.
    if (w.drive) {
        ++samples;
        // In neutral, or with the handbrake on in gear 0 or 1, the pedal stands in for wheel rpm,
        // so the engine can rev while the car is held.
        if (NeutralGear)
            rpmSum += carSetting.idleRPM * accel;
        else if (brake && currentGear <= 1)
            rpmSum += accel * carSetting.idleRPM;
        else
            rpmSum += c->rpm();
    }

    // 2. Brakes and grip.
    if (brake || accel < 0) {
        bool acts = accel < 0 || index == 2 || index == 3;  // the handbrake holds the back wheels
        if (acts) {
            if (accel > 0)
                slip = Lerp(slip, 5.0f, accel * 0.01f);
            else
                slip = Lerp(slip, 1.0f, speed > 1 ? 0.002f : 0.02f);
            // Clearing the target makes throttle build up again from nothing after braking.
            wantedRPM = 0.0f;
            c->brakeTorque = carSetting.brakePower;
            // w_rotate is the angle last stored by a freely rolling wheel. Returning to it every
            // step makes the braked model look locked.
            w.rotation = w_rotate;
        }
    } else {
        // Light drag slows a coasting car; under throttle in gear the brake is fully released.
        c->brakeTorque = (accel == 0 || NeutralGear) ? 1000.0f : 0.0f;
        if (speed > 100)
            slip = Lerp(slip, std::fabs(steer) + 1.0f, 0.02f);
        else if (speed > 0)
            slip = Lerp(slip, 1.5f, 0.02f);
        else
            slip = Lerp(slip, 0.01f, 0.02f);
        w_rotate = w.rotation;
    }

    // 3. Friction. The divisor is kept off zero so a scene that zeroes slip cannot blow up grip.
    float grip = carSetting.stiffness / std::max(slip + slip2, 1e-4f);
    c->forwardFriction.asymptoteValue = 5000.0f;
    c->forwardFriction.extremumSlip = 2.0f;
    c->forwardFriction.asymptoteSlip = 20.0f;
    // Higher slip means less grip: stiffness 2 with slip 1.5 and no slip2 gives about 1.33.
    c->forwardFriction.stiffness = grip;
    c->sidewaysFriction.stiffness = grip;
    c->sidewaysFriction.extremumSlip = std::fabs(steer) + 0.2f;

    // 4. Boost, once per wheel.
    bool boosting = shift && currentGear >= 2 && speed > 50 && shifmotor && std::fabs(steer) < 0.2f;
    // The reserve runs from 100 to 0. With four wheels each taking 10 a second, a full one lasts
    // about 2.5 seconds and refills in about 5. Once empty, shifmotor blocks boost until the
    // reserve passes 20.
    if (boosting) {
        if (powerShift == 0) shifmotor = false;
        powerShift = MoveTowards(powerShift, 0.0f, dt * 10.0f);
        curTorque = powerShift > 0 ? carSetting.shiftPower : carSetting.carPower;
    } else {
        if (powerShift > 20) shifmotor = true;
        powerShift = MoveTowards(powerShift, 100.0f, dt * 5.0f);
        curTorque = carSetting.carPower;
    }
    if (fx) fx->UpdateBoost(*this, boosting);

    // 5. Wheel model spin and steer.
    w.rotation = Repeat(w.rotation + dt * c->rpm() * 360.0f / 60.0f, 360.0f);
    // The collider's angle was set by the previous step's second pass, so the model trails it
    // smoothly.
    w.rotation2 = Lerp(w.rotation2, c->steerAngle, 0.1f);
    model->transform.SetLocalRotation(EulerToQuat({w.rotation, w.rotation2, 0.0f}));

    // 6. Ground contact: the model rides on the ground, or drops and the car is pushed down.
    Vec3 p = model->transform.localPosition();
    WheelHit hit;
    if (c->GetGroundHit(hit)) {
        if (fx) fx->WheelOnGround(*this, index, hit);
        const Transform& car = transform();
        // Height of the wheel centre above the contact, along the car's up axis and in the car's
        // scale. At 0.5 with radius 0.4 the model drops 0.1 to touch the ground.
        float d = glm::dot(model->transform.position() - hit.point, car.up() / car.lossyScale().x);
        p.y = Clamp(p.y - (d - c->radius), -10.0f, w.pos_y);
    } else {
        if (fx) fx->WheelInAir(*this, index);
        p.y = w.startPos.y - carWheels.setting.Distance;
        // Applied for each airborne wheel, so a car with all four off the ground is pushed down
        // with 20000.
        myRigidbody->AddForce(Vec3(0, -5000.0f, 0));
    }
    model->transform.SetLocalPosition(p);
}

void VehicleControl::SecondWheelPass(WheelComponent& w, float efficiency) {
    WheelCollider* c = w.collider.get();
    if (!c) return;
    // 1. Drive torque, building up over steps, cut at the speed limits.
    if (w.drive) {
        float t = curTorque * Ratio(currentGear) * efficiency;
        // Torque stops once the wheel outruns wantedRPM, which is how a partly pressed pedal
        // limits speed.
        if (std::fabs(c->rpm()) > std::fabs(wantedRPM) || brake || accel == 0 || NeutralGear) {
            c->motorTorque = 0.0f;
        } else if ((currentGear >= 1 && speed < carSetting.LimitForwardSpeed) ||
                   (currentGear == 0 && speed < carSetting.LimitBackwardSpeed)) {
            // Keeping 90% of the old torque makes it climb towards ten times t: 120 * 9 * 0.6 =
            // 648 approaches 6480.
            c->motorTorque = t + 0.9f * c->motorTorque;
        } else {
            c->motorTorque = 0.0f;
            // Holds the car at its limit; the next FirstWheelPass sets the brake anew.
            c->brakeTorque = 2000.0f;
        }
    }
    // 2. Steering: full lock at low speed, falling as 1 / speed; sluggish while braking or hit.
    if (brake || slip2 > 2) {
        c->steerAngle = Lerp(c->steerAngle, steer * w.maxSteer, 0.02f);
    } else {
        // At least 1: a car with no lock (or a tiny one) must not divide by zero.
        float reduce = std::max(1.0f, Clamp(speed / carSetting.maxSteerAngle, 1.0f, carSetting.maxSteerAngle));
        // With a lock of 25, speed 100 divides by 4 and leaves 6.25 degrees; up to speed 25 the
        // full lock remains.
        c->steerAngle = steer * w.maxSteer / reduce;
    }
}

// ---- collisions with other vehicles ----

VehicleControl* VehicleControl::OtherVehicle(const Collision& collision) const {
    if (!collision.collider) return nullptr;
    // The search starts at the root because the collider hit may sit on a child of the vehicle.
    VehicleControl* other = collision.collider->transform().root().gameObject().GetComponent<VehicleControl>();
    return other == this ? nullptr : other;
}

void VehicleControl::OnCollisionEnter(const Collision& collision) {
    VehicleControl* other = OtherVehicle(collision);
    if (!other) return;
    // The impact speed, capped at 10, loosens the other car rather than this one. It fades by 0.1
    // a step, so a full hit lasts 100 steps.
    other->slip2 = Clamp(glm::length(collision.relativeVelocity), 0.0f, 10.0f);
    if (Rigidbody* rb = myRigidbody.get()) {
        Vec3 w = rb->angularVelocity();
        // Pitch and roll spin reverse at half strength and yaw halves, which damps tumbling after
        // a hit.
        rb->SetAngularVelocity({-0.5f * w.x, 0.5f * w.y, -0.5f * w.z});
        Vec3 v = rb->velocity();
        rb->SetVelocity({v.x, v.y * 0.5f, v.z});
    }
}

void VehicleControl::OnCollisionStay(const Collision& collision) {
    // Renewed while the cars touch, so steering stays sluggish until slip2 has faded to 2, about
    // 30 steps after they part.
    if (VehicleControl* other = OtherVehicle(collision)) other->slip2 = 5.0f;
}

}  // namespace game
