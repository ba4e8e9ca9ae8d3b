/*
 * Drives a complete test car through the engine and checks VehicleControl's gearbox, torque,
 * brakes, grip, boost, steering and collision rules, then whole manoeuvres. Drive builds the
 * engine, flat ground and car, and lets the car settle before a test begins. Input goes in through
 * scripted keys or, in touch mode, straight into the controller's pedal and steering fields; Steps
 * then advances the physics, and the results are read from the controller, wheel colliders and
 * rigid body. Fifty steps make one second, which is how step counts turn into the delays and
 * durations tested here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/services_setup.h"
#include "content/cars/car_builder.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "game/driving/vehicle_control.h"

using namespace engine;
using namespace game;

namespace {

// Counts the presentation hooks, to show where the controller calls them.
struct FxProbe : VehicleEffects {
    WW_COMPONENT(FxProbe)
    int lights = 0, boost = 0, onGround = 0, inAir = 0, engineSound = 0, gearChanges = 0;
    void UpdateLights(VehicleControl&) override { ++lights; }
    void UpdateBoost(VehicleControl&, bool) override { ++boost; }
    void WheelOnGround(VehicleControl&, int, const WheelHit&) override { ++onGround; }
    void WheelInAir(VehicleControl&, int) override { ++inAir; }
    void UpdateEngineSound(VehicleControl&) override { ++engineSound; }
    void GearChanged(VehicleControl&) override { ++gearChanges; }
};

// A car on flat ground; one frame is exactly one physics step.
struct Drive {
    // The engine must be declared before the input reference, because members are initialised in
    // declaration order and InstallCoreServices uses e.
    Engine e;
    ScriptedInput& in = wrenchway::InstallCoreServices(e);
    GameObject* car = nullptr;
    VehicleControl* vc = nullptr;
    Rigidbody* rb = nullptr;

    explicit Drive(content::CarSpec cs = {}) {
        e.SetFrameTime(0.02);
        content::BuildFlatGround();
        car = content::BuildTestCar(cs);
        vc = car->GetComponent<VehicleControl>();
        rb = car->GetComponent<Rigidbody>();
        // This is half a second, and it also runs for cars placed in the air, which are already
        // falling when their test starts.
        Steps(25);  // settle on the suspension
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) e.Frame();
    }
    // Steps until the condition holds; false after `limit` steps.
    template <class F>
    bool Until(F done, int limit) {
        // The condition is tested before each step, so one that already holds costs no steps, and
        // once more after the last step.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            e.Frame();
        }
        return done();
    }
    // Indices 0 and 1 are the front right and left wheels, 2 and 3 the rear right and left.
    WheelCollider& Wheel(int i) { return *vc->wheels[size_t(i)].collider; }
    float Yaw() const {
        Vec3 f = car->transform.forward();
        // Yaw is 0 along +z and grows to the right: a car facing +x gives atan2(1, 0), or 90
        // degrees. It wraps at ±180, so tests that turn further add up DeltaAngle per step instead
        // of comparing two readings.
        return std::atan2(f.x, f.z) * kRad2Deg;
    }
    // This is signed, unlike the controller's speed, which is also positive in reverse. Checks on
    // the direction of travel need this one.
    float ForwardSpeed() const { return glm::dot(rb->velocity(), car->transform.forward()); }
};

content::CarSpec TouchCar() {
    content::CarSpec cs;
    // In touch mode the controller reads accelFwd, accelBack and steerAmount, so a test can set an
    // exact pedal value without the keyboard axis ramp.
    cs.controlMode = ControlMode::touch;
    return cs;
}

content::CarSpec Manual() {
    content::CarSpec cs = TouchCar();
    // With the automatic box off, the car starts in neutral and waits for ShiftUp or ShiftDown.
    cs.automaticGear = false;
    return cs;
}

}  // namespace

TEST(VehicleControl, SetUpBuildsFourWheelCollidersFromTheModels) {
    Drive d;
    ASSERT_EQ(d.vc->wheels.size(), 4u);
    const char* names[] = {"Wheel_FRWheelCollider", "Wheel_FLWheelCollider", "Wheel_BRWheelCollider",
                           "Wheel_BLWheelCollider"};
    for (int i = 0; i < 4; ++i) {
        WheelComponent& w = d.vc->wheels[size_t(i)];
        ASSERT_TRUE(w.collider);
        EXPECT_EQ(w.collider->gameObject().name, names[i]);
        EXPECT_EQ(w.collider->transform().parent(), &d.car->transform);
        // The front pair steers up to 25 degrees and the rear pair not at all, while all four are
        // driven.
        EXPECT_FLOAT_EQ(w.maxSteer, i < 2 ? 25.0f : 0.0f);
        EXPECT_TRUE(w.drive);
        EXPECT_FLOAT_EQ(w.pos_y, -0.6f);
        EXPECT_FLOAT_EQ(w.collider->radius, 0.4f);
        EXPECT_FLOAT_EQ(w.collider->mass, 1000.0f);
        EXPECT_FLOAT_EQ(w.collider->suspensionDistance, 0.2f);
        EXPECT_FLOAT_EQ(w.collider->suspensionSpring.spring, 25000.0f);
        EXPECT_FLOAT_EQ(w.collider->forwardFriction.asymptoteValue, 5000.0f);
        EXPECT_FLOAT_EQ(w.collider->sidewaysFriction.asymptoteValue, 7500.0f);
        EXPECT_TRUE(w.collider->isGrounded());
    }
    EXPECT_FALSE(d.vc->NeutralGear);  // automatic gearbox
    EXPECT_EQ(d.rb->centerOfMass(), Vec3(0, -0.8f, 0));
    // At rest the car sits on its springs and the models sit on the ground.
    EXPECT_NEAR(d.vc->speed, 0.0f, 0.5f);
    Vec3 wheelCentre = d.vc->wheels[0].wheel->transform.position();
    // The wheel centre rests one collider radius, 0.4, above the ground.
    EXPECT_NEAR(wheelCentre.y, 0.4f, 0.02f);
}

TEST(VehicleControl, SuddenStopLosesGripAndRecoversTwoPercentPerStep) {
    Drive d(TouchCar());
    d.vc->accelFwd = 1;
    ASSERT_TRUE(d.Until([&] { return d.vc->speed > 60; }, 400));
    d.vc->accelFwd = 0;
    d.Steps(1);
    float before = d.vc->speed;
    // The stop is made between two steps, so the controller sees the speed fall from over 60 to 0
    // within a single step.
    d.rb->SetVelocity({0, 0, 0});  // a crash
    d.rb->SetAngularVelocity({0, 0, 0});
    d.Steps(1);
    // Grip collapses to the previous speed / 15, then eases back: the 2 % lerp runs once per
    // wheel, four times a step (towards 0.01 while the speed reads exactly 0).
    float collapsed = before / 15.0f;
    const float keep = std::pow(0.98f, 4.0f);
    // From a speed of 60, slip collapses to 4, and four lerps leave 0.01 + 3.99 × 0.922, about
    // 3.69.
    EXPECT_NEAR(d.vc->slip, 0.01f + (collapsed - 0.01f) * keep, 0.01f);
    d.Steps(1);
    EXPECT_LT(d.vc->slip, collapsed);

    // Above a slip of 10 a further crash changes nothing.
    d.vc->accelFwd = 1;
    ASSERT_TRUE(d.Until([&] { return d.vc->speed > 60; }, 400));
    d.vc->accelFwd = 0;
    // Starting from 12, the easing alone gives about 11.07, whereas a collapse would have brought
    // the slip down to about 4.
    d.vc->slip = 12;
    d.rb->SetVelocity({0, 0, 0});
    d.Steps(1);
    EXPECT_NEAR(d.vc->slip, 0.01f + (12 - 0.01f) * keep, 0.01f);
}

TEST(VehicleControl, RevLimiterKicksBackAndEfficiencyIndexStaysInTheTable) {
    Drive d(TouchCar());
    d.vc->motorRPM = 6000;  // 0.95 × 6000 is past the limiter
    // The step first decays the revs to 5700, and the limiter then throws them back to 5200.
    d.Steps(1);
    EXPECT_FLOAT_EQ(d.vc->motorRPM, 5200.0f);

    // The first drive step from standstill applies T = carPower × ratio × e in first gear.
    struct Case {
        float tableStep;
        float rpm;
        float efficiency;
    };
    // With a table step of 250, 0 rpm reads the first entry, 0.6, and 1600 rpm reads entry 6, 0.9.
    // A step of 1 puts 5000 rpm far past the end, which gives the last entry, 0.05. Steps of 0 and
    // -5 have no usable index and fall back to the first entry. The expected wheel torques are
    // 648, 972, 54, 648 and 648.
    for (Case c : {Case{250, 0, 0.6f}, Case{250, 1600, 0.9f}, Case{1, 5000, 0.05f}, Case{0, 5000, 0.6f},
                   Case{-5, 5000, 0.6f}}) {
        // A fresh car per case keeps this the first drive step from standstill, before wheel speed
        // feeds back into the revs.
        Drive s(TouchCar());
        s.vc->efficiencyTableStep = c.tableStep;
        // For 1600 rpm this sets about 1684, which the decay brings back to 1600 before the table
        // is read.
        s.vc->motorRPM = c.rpm / 0.95f;  // the step keeps 95 % (the wheels stand still)
        s.vc->accelFwd = 1;
        s.Steps(1);
        EXPECT_EQ(s.vc->currentGear, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(s.Wheel(i).motorTorque, 120.0f * 9.0f * c.efficiency, 1.0f)
                << "step " << c.tableStep << " rpm " << c.rpm;
    }
}

TEST(VehicleControl, NeutralRevsWithoutDriveAndHoldsTheWheels) {
    Drive d(Manual());
    ASSERT_TRUE(d.vc->NeutralGear);
    ASSERT_EQ(d.vc->currentGear, 0);
    // The backward pedal, mirrored at standstill in gear 0, revs the engine.
    d.vc->accelBack = -1;
    d.Steps(60);
    EXPECT_GT(d.vc->motorRPM, 4000.0f);  // idle × pedal × |reverse ratio| = 5000
    EXPECT_LT(d.vc->motorRPM, 5500.0f);
    // Neutral passes no torque on, and the light 1000 brake, the same as for a car without
    // control, keeps it from rolling while the engine revs.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.Wheel(i).motorTorque, 0.0f);
        EXPECT_EQ(d.Wheel(i).brakeTorque, 1000.0f);
    }
    EXPECT_LT(d.vc->speed, 1.0f);
    // The forward pedal, mirrored the other way, brakes every wheel.
    d.vc->accelBack = 0;
    d.vc->accelFwd = 1;
    d.Steps(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Wheel(i).brakeTorque, 8000.0f);
}

TEST(VehicleControl, SpeedLimitsCutTheDriveAndBrake) {
    struct Case {
        const char* name;
        float pedal;
    };
    for (Case c : {Case{"forward", 1}, Case{"backward", -1}}) {
        content::CarSpec cs = TouchCar();
        Drive d(cs);
        // The limits are set on the built car, low enough to be reached well within the 400 steps.
        d.vc->carSetting.LimitForwardSpeed = 40;
        d.vc->carSetting.LimitBackwardSpeed = 30;
        float limit = c.pedal > 0 ? 40.0f : 30.0f;
        (c.pedal > 0 ? d.vc->accelFwd : d.vc->accelBack) = c.pedal;
        bool sawCut = false;
        float top = 0;
        for (int i = 0; i < 400; ++i) {
            d.Steps(1);
            top = std::max(top, d.vc->speed);
            // The cut counts when drive is zero and the 2000 brake is on in the same step, at or
            // above the limit. One such step is enough, so the flag stays set afterwards.
            if (d.vc->speed >= limit)
                sawCut = sawCut || (d.Wheel(0).motorTorque == 0 && d.Wheel(0).brakeTorque == 2000.0f);
        }
        EXPECT_TRUE(sawCut) << c.name;
        EXPECT_GT(top, limit - 1) << c.name;
        EXPECT_LT(top, limit + 8) << c.name;
        // The sign of the real velocity is checked because speed alone would let a car going the
        // wrong way pass.
        EXPECT_EQ(c.pedal > 0 ? d.ForwardSpeed() > 0 : d.ForwardSpeed() < 0, true) << c.name;
    }
}

TEST(VehicleControl, ReverseFromStandstillThenTheForwardPedalBrakes) {
    Drive d;
    d.in.SetKey(Key::S, true);
    d.Steps(150);
    // Gear 0 stands for reverse as well as neutral; NeutralGear tells them apart.
    EXPECT_EQ(d.vc->currentGear, 0);
    EXPECT_TRUE(d.vc->Backward);
    EXPECT_LT(d.ForwardSpeed(), -5.0f);  // going backwards
    float reversing = d.vc->speed;
    EXPECT_GT(reversing, 20.0f);

    d.in.SetKey(Key::S, false);
    d.in.SetKey(Key::W, true);
    // The axis snaps through 0 and climbs at 3 per second, so six steps of 0.02 s bring it to
    // about 0.36. The controller mirrors that into a negative accel while the car still rolls
    // backwards.
    d.Steps(6);  // the keyboard axis swings over
    EXPECT_LT(d.vc->accel, 0.0f);  // mirrored: forward means brake
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Wheel(i).brakeTorque, 8000.0f);
    EXPECT_LT(d.vc->speed, reversing);
    // Once nearly stopped the gearbox takes first and the car drives forwards.
    d.Steps(200);
    EXPECT_GE(d.vc->currentGear, 1);
    EXPECT_GT(d.ForwardSpeed(), 5.0f);
}

TEST(VehicleControl, ShiftDelaysTopGearAndTheManualSequence) {
    Drive d(Manual());  // no automatic box to interfere
    auto* fx = d.car->AddComponent<FxProbe>();
    // The controller reports accepted shifts through effects, so gearChanges shows whether a
    // request was carried out or refused.
    d.vc->effects.Reset(fx);
    d.vc->ShiftUp();  // neutral to first
    EXPECT_EQ(d.vc->currentGear, 1);
    EXPECT_FLOAT_EQ(d.vc->shiftTime, 1.5f);
    d.Steps(45);  // 0.9 s
    d.vc->ShiftUp();
    EXPECT_EQ(d.vc->currentGear, 1);  // under 1 s after a shift up
    // Ten more steps make 1.1 s since the shift up, which is past the 1 s delay.
    d.Steps(10);
    d.vc->ShiftUp();
    EXPECT_EQ(d.vc->currentGear, 2);
    // Only 0.5 s has passed, so the delay after a shift up blocks shifting down as well. The next
    // 30 steps clear it.
    d.Steps(25);
    d.vc->ShiftDown();
    EXPECT_EQ(d.vc->currentGear, 2);
    d.Steps(30);
    d.vc->ShiftDown();
    EXPECT_EQ(d.vc->currentGear, 1);
    EXPECT_FLOAT_EQ(d.vc->shiftTime, 2.0f);
    d.Steps(3);  // 0.06 s
    d.vc->ShiftDown();
    EXPECT_FALSE(d.vc->NeutralGear);  // under 0.1 s after a shift down
    // This brings the wait to 0.12 s, just over the shorter delay that follows a shift down.
    d.Steps(3);
    d.vc->ShiftDown();
    EXPECT_TRUE(d.vc->NeutralGear);
    // The four are neutral to first, first to second, second to first and first to neutral.
    // Refused requests add nothing.
    EXPECT_EQ(fx->gearChanges, 4);
    d.Steps(10);
    d.vc->ShiftDown();  // neutral to reverse
    d.Steps(10);
    d.vc->ShiftDown();  // already in reverse: refused, no sound
    EXPECT_EQ(fx->gearChanges, 5);
    d.vc->currentGear = 5;
    // Clearing the delay makes top gear the one reason left for the refusal.
    d.vc->shiftDelay = 0;
    d.vc->ShiftUp();  // top gear: nothing, no sound
    EXPECT_EQ(d.vc->currentGear, 5);
    EXPECT_EQ(fx->gearChanges, 5);

    Drive m(Manual());
    std::vector<std::string> seen;
    // Reverse and neutral both have currentGear 0, so the gear number alone could not show the
    // step between them.
    auto state = [&] { return m.vc->NeutralGear ? std::string("N") : std::to_string(m.vc->currentGear); };
    for (int dir : {-1, +1, +1, +1, -1, -1, -1}) {
        // A wait of 1.2 s outlasts the delay after a shift in either direction, so none of the
        // requests is refused for timing.
        m.Steps(60);
        if (dir > 0)
            m.vc->ShiftUp();
        else
            m.vc->ShiftDown();
        seen.push_back(state());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "N", "1", "2", "1", "N", "0"}));
}

TEST(VehicleControl, ManualShiftKeysWorkOnlyWithTheManualGearbox) {
    // The capture spans both cars, so a count of 1 means the manual car logged its shift and the
    // automatic one logged nothing.
    log::Capture cap;
    for (bool automatic : {false, true}) {
        content::CarSpec cs;
        cs.automaticGear = automatic;
        Drive d(cs);
        d.Steps(60);
        int before = d.vc->currentGear;
        bool neutralBefore = d.vc->NeutralGear;
        d.in.SetKey(Key::PageUp, true);
        d.Steps(1);
        if (automatic) {
            EXPECT_EQ(d.vc->currentGear, before);
        } else {
            EXPECT_TRUE(neutralBefore);
            EXPECT_FALSE(d.vc->NeutralGear);
            EXPECT_EQ(d.vc->currentGear, 1);
        }
    }
    EXPECT_EQ(cap.Count("page up call"), 1);
}

TEST(VehicleControl, BoostDrainsInTwoAndAHalfSecondsAndRefillsInFive) {
    Drive d;
    d.in.SetKey(Key::W, true);
    // Boost is tested with the car already moving in second gear or higher and with a full
    // reserve, so the count starts from 100.
    ASSERT_TRUE(d.Until([&] { return d.vc->speed > 60 && d.vc->currentGear >= 2; }, 500));
    ASSERT_FLOAT_EQ(d.vc->powerShift, 100.0f);
    ASSERT_TRUE(d.vc->shifmotor);
    d.in.SetKey(Key::LeftShift, true);
    int steps = 0;
    // The loop also ends when shifmotor drops out. Emptying 100 in 2.5 s takes 125 steps, or 0.8 a
    // step.
    while (d.vc->shifmotor && d.vc->powerShift > 0 && steps < 400) {
        d.Steps(1);
        if (++steps == 1) {
            // The first boosted step already raises the torque from 120 to 150, with no ramp.
            EXPECT_FLOAT_EQ(d.vc->curTorque, 150.0f);
        }
    }
    EXPECT_NEAR(steps, 125, 1);
    d.in.SetKey(Key::LeftShift, false);
    d.Steps(1);
    EXPECT_FLOAT_EQ(d.vc->curTorque, 120.0f);
    // Counting starts at 1 because the step after the key was released has already refilled a
    // little. At 0.4 a step the whole refill takes 250 steps.
    steps = 1;
    while (d.vc->powerShift < 100 && steps < 600) {
        d.Steps(1);
        ++steps;
    }
    EXPECT_NEAR(steps, 250, 1);
}

TEST(VehicleControl, AirborneWheelsDropTheirModelsAndPushTheCarDown) {
    content::CarSpec cs;
    // From 30 up, the car falls less than 3 in the half second of settling and the step that
    // follows, so no wheel reaches the ground.
    cs.position = {0, 30, 0};
    Drive d(cs);  // falling all along
    auto* fx = d.car->AddComponent<FxProbe>();
    d.vc->effects.Reset(fx);
    // The car is already falling, so the change over one step is measured instead of the velocity
    // itself: -19.81 × 0.02, about -0.396.
    float v0 = d.rb->velocity().y;
    d.Steps(1);
    float dv = d.rb->velocity().y - v0;
    // Gravity plus 5000 N per wheel on 2000 kg, over one 0.02 s step.
    EXPECT_NEAR(dv, (-9.81f - 4 * 5000.0f / 2000.0f) * 0.02f, 0.01f);
    // With no ground contact each model hangs 0.2 below its start position, the full suspension
    // travel.
    for (WheelComponent& w : d.vc->wheels)
        EXPECT_FLOAT_EQ(w.wheel->transform.localPosition().y, w.startPos.y - 0.2f);
    EXPECT_EQ(fx->inAir, 4);
    EXPECT_EQ(fx->onGround, 0);
    EXPECT_EQ(fx->boost, 4);  // once per wheel
    EXPECT_EQ(fx->lights, 1);
    EXPECT_EQ(fx->engineSound, 1);
}

TEST(VehicleControl, WithoutControlTheCarCoastsToAStop) {
    content::CarSpec cs;
    cs.activeControl = false;
    Drive d(cs);
    d.in.SetKey(Key::W, true);  // ignored
    // The speed is given directly because a car without control ignores the throttle. The 1000
    // brake then has to stop it.
    d.rb->SetVelocity(d.car->transform.forward() * 20.0f);
    d.Steps(2);
    EXPECT_EQ(d.vc->accel, 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Wheel(i).brakeTorque, 1000.0f);
    ASSERT_TRUE(d.Until([&] { return d.vc->speed < 0.3f; }, 60 * 20));
    // Two more seconds show that the car stays at rest and does not creep away after first falling
    // below 0.3.
    d.Steps(100);
    EXPECT_LT(d.vc->speed, 0.3f);
}

TEST(VehicleControl, TouchInputFollowsThePedalsAndSteersAtSevenPercentPerStep) {
    Drive d(TouchCar());
    // With both pedals pressed the forward one wins: accel becomes 0.8, not their sum of 0.3.
    d.vc->accelBack = -0.5f;
    d.vc->accelFwd = 0.8f;
    d.vc->steerAmount = 1;
    d.Steps(1);
    EXPECT_FLOAT_EQ(d.vc->accel, 0.8f);
    EXPECT_NEAR(d.vc->steer, 0.07f, 1e-5f);
    d.vc->accelFwd = 0;
    d.vc->brake = true;  // written by the on-screen handbrake; the controller keeps it
    // Steering moves by a fixed 0.07 a step, from 0.07 to 0.14. A lerp of 7 % of the remaining gap
    // would give 0.1351, which the tolerance rejects.
    d.Steps(1);
    EXPECT_TRUE(d.vc->brake);
    EXPECT_NEAR(d.vc->steer, 0.14f, 1e-5f);
}

TEST(VehicleControl, HitByAnotherVehicleUnsettlesBoth) {
    Drive d;
    content::CarSpec other;
    other.name = "Other";
    other.position = {0, 0, 8};
    other.activeControl = false;
    GameObject* parked = content::BuildTestCar(other);
    auto* hit = parked->GetComponent<VehicleControl>();
    d.Steps(25);

    // The rule itself, on a made-up contact.
    d.rb->SetVelocity({1, 2, 3});
    d.rb->SetAngularVelocity({0.2f, 0.4f, -0.6f});
    Collision c;
    // The collider belongs to the child Body while VehicleControl is on the car's root, so the
    // handler has to get from the one to the other.
    c.collider = parked->transform.Find("Body")->gameObject().GetComponent<Collider>();
    // The length of (3, 0, 4) is 5, and that becomes the other car's slip2.
    c.relativeVelocity = {3, 0, 4};
    d.vc->OnCollisionEnter(c);
    EXPECT_FLOAT_EQ(hit->slip2, 5.0f);
    // The car that runs the handler loses half its vertical speed and keeps the rest. Its spin
    // about x and z is halved and reversed, and its spin about y is halved but keeps its
    // direction.
    EXPECT_EQ(d.rb->velocity(), Vec3(1, 1, 3));
    EXPECT_NEAR(d.rb->angularVelocity().x, -0.1f, 1e-5f);
    EXPECT_NEAR(d.rb->angularVelocity().y, 0.2f, 1e-5f);
    EXPECT_NEAR(d.rb->angularVelocity().z, 0.3f, 1e-5f);
    c.relativeVelocity = {30, 0, 40};
    d.vc->OnCollisionEnter(c);
    EXPECT_FLOAT_EQ(hit->slip2, 10.0f);  // clamped
    // Stopping the car keeps it from rolling into the parked one, which would raise slip2 again
    // while the decay is measured: 10 - 30 × 0.1 = 7.
    d.rb->SetVelocity({0, 0, 0});
    d.rb->SetAngularVelocity({0, 0, 0});
    d.Steps(30);
    EXPECT_NEAR(hit->slip2, 7.0f, 1e-3f);  // decays by 0.1 a step

    // A real crash: drive into the parked car.
    hit->slip2 = 0;
    d.in.SetKey(Key::W, true);
    float most = 0;
    for (int i = 0; i < 200; ++i) {
        d.Steps(1);
        // The peak is kept because slip2 decays by 0.1 a step and may be back at 0 when the run
        // ends.
        most = std::max(most, hit->slip2);
    }
    EXPECT_GT(most, 2.0f);
}

// ---- whole drives ----

TEST(Driving, FiveSecondsOfFullThrottleReachTopGear) {
    Drive d;
    d.in.SetKey(Key::W, true);
    d.Steps(250);
    EXPECT_EQ(d.vc->currentGear, 5);
    EXPECT_GT(d.vc->speed, 90.0f);
    EXPECT_LT(d.vc->speed, 180.0f);
    EXPECT_NEAR(d.car->transform.position().x, 0.0f, 1.0f);  // straight
    EXPECT_NEAR(d.Yaw(), 0.0f, 2.0f);
}

TEST(Driving, BrakingFromHundredStopsInASensibleDistance) {
    Drive d;
    d.in.SetKey(Key::W, true);
    ASSERT_TRUE(d.Until([&] { return d.vc->speed >= 100; }, 500));
    d.in.SetKey(Key::W, false);
    d.in.SetKey(Key::S, true);
    Vec3 start = d.car->transform.position();
    int steps = 0;
    // The loop ends at 1 and not at 0 because S, held on at a standstill, would put the car into
    // reverse.
    while (d.vc->speed > 1 && steps < 500) {
        d.Steps(1);
        ++steps;
    }
    float dist = glm::length(d.car->transform.position() - start);
    EXPECT_GT(dist, 25.0f);
    EXPECT_LT(dist, 80.0f);
    EXPECT_LT(steps, 250);  // under 5 s
    EXPECT_NEAR(d.car->transform.position().x, 0.0f, 1.0f);
}

TEST(Driving, FullLockAtLowSpeedDrivesACircle) {
    Drive d(TouchCar());
    d.vc->accelFwd = 0.03f;  // caps the wheels near 165 rpm: about speed 19
    d.vc->steerAmount = 1;
    float turned = 0, last = d.Yaw();
    // The bounds start inside out, so the first recorded position sets both.
    Vec3 lo(1e9f), hi(-1e9f);
    for (int i = 0; i < 600; ++i) {
        d.Steps(1);
        // Adding the change per step survives the wrap: going from 179 to -179 counts as +2, not
        // -358.
        turned += DeltaAngle(last, d.Yaw());
        last = d.Yaw();
        // The first three seconds are left out so that the run-up does not stretch the box whose
        // longer side is taken as the diameter.
        if (i > 150) {
            lo = glm::min(lo, d.car->transform.position());
            hi = glm::max(hi, d.car->transform.position());
        }
    }
    EXPECT_GT(turned, 540.0f);  // turning right, more than one and a half laps
    float diameter = std::max(hi.x - lo.x, hi.z - lo.z);
    EXPECT_GT(diameter, 8.0f);
    EXPECT_LT(diameter, 20.0f);
    EXPECT_LT(d.vc->speed, 30.0f);
}

TEST(Driving, HandbrakeSlidesTheCarRound) {
    // Same entry, same steering; only the handbrake differs.
    auto run = [](bool handbrake, float& yaw, float& slide) {
        Drive d;
        d.in.SetKey(Key::W, true);
        EXPECT_TRUE(d.Until([&] { return d.vc->speed >= 60; }, 500));
        d.in.SetKey(Key::W, false);
        d.in.SetKey(Key::D, true);
        d.in.SetKey(Key::Space, handbrake);
        float last = d.Yaw();
        yaw = 0;  // summed, so a spin past half a turn still counts as turning
        slide = 0;
        for (int i = 0; i < 100; ++i) {
            d.Steps(1);
            yaw += DeltaAngle(last, d.Yaw());
            last = d.Yaw();
            Vec3 v = d.rb->velocity();
            // The slide is the angle between the direction of travel and the heading: moving along
            // 0 while facing 30 gives 30. Near standstill the direction of travel means nothing,
            // so slow steps are skipped.
            if (glm::length(v) > 1)
                slide = std::max(slide, std::fabs(DeltaAngle(std::atan2(v.x, v.z) * kRad2Deg, d.Yaw())));
        }
        if (handbrake) {
            // The handbrake acts on the rear wheels with the full 8000 brake, which lets the tail
            // lose grip while the front still steers.
            EXPECT_EQ(d.Wheel(2).brakeTorque, 8000.0f);
            EXPECT_EQ(d.Wheel(3).brakeTorque, 8000.0f);
        }
    };
    float yawFree, slideFree, yawBrake, slideBrake;
    run(false, yawFree, slideFree);
    run(true, yawBrake, slideBrake);
    // The free run must stay nearly in line, so the larger slide in the other run can be put down
    // to the handbrake and not to the steering.
    EXPECT_LT(slideFree, 8.0f);
    EXPECT_GT(slideBrake, 15.0f);  // the tail steps out
    EXPECT_GT(yawBrake, 45.0f);
    EXPECT_GT(yawBrake, yawFree);
}
