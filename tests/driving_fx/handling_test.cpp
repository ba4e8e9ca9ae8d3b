// Every car through the same manoeuvres on flat asphalt, driven through the chase camera as the
// on-screen controls drive it, with the figures a player feels checked against one table.
#include <cmath>
#include <cstdio>

#include "fx_fixture.h"
#include "game/core/constants.h"

using namespace engine;
using namespace game;

namespace {

constexpr float kKmh = 0.75f;  // the game's speed unit per km/h (m/s × 2.7 against m/s × 3.6)
constexpr float kG = 9.81f;

struct Figures {
    float zeroTo100 = -1, topSpeed = 0, brake100 = -1, grip40 = 0;
    float worstSlip = 0;    // degrees between heading and travel while a steering key is held
    float worstLift = 0;    // share of steps with a wheel off the ground while turning
    float leastTurn = 1e9f; // degrees turned in 3 s of a held steering key, the smallest
    float resetRebound = 0; // metres the body rises above its rest after the reset lands
    bool resetBounces = false;  // every wheel leaves the ground again
};

class Handling : public FxTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        Ground()->GetComponent<BoxCollider>()->size = {8000, 1, 8000};  // room for the top speed
        Constants::SetVehicleControl("buttons");
        rig = DriveRig(GetParam());
        rb = rig.car.root->GetComponent<Rigidbody>();
        Seconds(1.0f);  // settle on the suspension
    }

    float Kmh() const { return rig.vc()->speed / kKmh; }
    Vec3 Forward() const { return rig.car.root->transform.forward(); }
    float Heading() const {
        const Vec3 f = Forward();
        return std::atan2(f.x, f.z) * kRad2Deg;
    }
    int Airborne() const {
        int n = 0;
        for (const auto& w : rig.vc()->wheels)
            if (!w.collider->isGrounded()) ++n;
        return n;
    }
    // Throttle on below the wanted speed and off above it, as a thumb would hold it.
    void Cruise(float kmh) {
        rig.cam->CarAccelForward(Kmh() < kmh ? 1.0f : 0.0f);
        rig.cam->CarAccelBack(0);
    }
    void ReachSpeed(float kmh) {
        for (int i = 0; i < 60 * 30 && Kmh() < kmh; ++i) {
            rig.cam->CarAccelForward(1);
            eng.Frame();
        }
    }
    void Stop() {
        rig.cam->CarAccelForward(0);
        rig.cam->CarSteerHold(0);
        rig.cam->CarSteer(0);
        for (int i = 0; i < 60 * 20 && Kmh() > 1; ++i) {
            rig.cam->CarAccelBack(-1);
            eng.Frame();
        }
        rig.cam->CarAccelBack(0);
        Seconds(1);
    }
    // Heading turned while a steering key is held at `kmh`.
    void HeldTurn(float kmh, Figures& f) {
        ReachSpeed(kmh);
        const float start = Heading();
        int steps = 0, lifted = 0;
        float turned = 0, last = start;
        rig.cam->CarSteerHold(1);
        for (int i = 0; i < 60 * 3; ++i) {
            Cruise(kmh);
            eng.Frame();
            const Vec3 v = rb->velocity();
            if (glm::length(v) > 2) {
                const float slip = std::acos(Clamp(glm::dot(glm::normalize(v), Forward()), -1.0f, 1.0f)) * kRad2Deg;
                f.worstSlip = std::max(f.worstSlip, slip);
            }
            turned += DeltaAngle(last, Heading());
            last = Heading();
            ++steps;
            if (Airborne() > 0) ++lifted;
        }
        f.leastTurn = std::min(f.leastTurn, turned);
        std::printf("  steering held at %.0f km/h: turned %.0f deg in 3 s\n", kmh, turned);
        f.worstLift = std::max(f.worstLift, float(lifted) / float(steps));
        Stop();
    }

    Figures Measure() {
        Figures f;
        // 0-100 and on to the top speed.
        double t = 0;
        for (int i = 0; i < 60 * 45; ++i) {
            rig.cam->CarAccelForward(1);
            eng.Frame();
            t += Time::deltaTime();
            if (f.zeroTo100 < 0 && Kmh() >= 100) f.zeroTo100 = float(t);
            f.topSpeed = std::max(f.topSpeed, Kmh());
        }
        Stop();
        // Braking from 100.
        ReachSpeed(100);
        const Vec3 from = rb->position();
        rig.cam->CarAccelForward(0);
        for (int i = 0; i < 60 * 10 && Kmh() > 1; ++i) {
            rig.cam->CarAccelBack(-1);
            eng.Frame();
        }
        f.brake100 = glm::length(rb->position() - from);
        Stop();
        // Full lock at 40: the lateral acceleration the tyres hold.
        ReachSpeed(40);
        rig.cam->CarSteer(1);
        int held = 0, lifted40 = 0;
        Vec3 lastV = rb->velocity();
        for (int i = 0; i < 60 * 4; ++i) {
            Cruise(40);
            eng.Frame();
            // The acceleration across the path, from the change of velocity over this frame.
            const Vec3 v = rb->velocity(), a = (v - lastV) / Time::deltaTime();
            lastV = v;
            if (i >= 120 && glm::length(v) > 1) {
                const Vec3 along = glm::normalize(v);
                f.grip40 += glm::length(a - along * glm::dot(a, along)) / kG, ++held;
            }
            if (Airborne() > 0) ++lifted40;
        }
        f.grip40 /= float(std::max(held, 1));
        f.worstLift = std::max(f.worstLift, float(lifted40) / 240.0f);
        Stop();
        for (float kmh : {30.0f, 50.0f, 70.0f, 90.0f}) HeldTurn(kmh, f);
        // The reset: up, upright, down without bouncing.
        rig.cam->restTime = 0;
        rig.cam->RestCar();
        bool landed = false;
        float highest = -1e9f;
        for (int i = 0; i < 60 * 4; ++i) {
            eng.Frame();
            if (!landed && rb->velocity().y < -0.5f && Airborne() < 4) landed = true;
            if (landed) {
                highest = std::max(highest, rb->position().y);
                if (Airborne() == 4) f.resetBounces = true;
            }
        }
        f.resetRebound = highest - rb->position().y;  // above where it comes to rest
        return f;
    }

    Rig rig;
    Rigidbody* rb = nullptr;
};

// Each car's 0-100 and top speed bands, within 4-9 s and 150-220 km/h, and apart so that they
// keep the garage's order: the sports coupe quickest, the pickup slowest away.
struct Expect {
    float zeroTo100Min, zeroTo100Max, topMin, topMax;
};
const Expect kExpect[] = {  // the shipped cars, in garage order
    {7.8f, 8.7f, 160, 180},  // hatchback
    {7.1f, 7.9f, 180, 200},  // saloon
    {8.7f, 9.0f, 165, 185},  // pickup
    {6.4f, 7.1f, 195, 215},  // police
    {4.0f, 6.3f, 210, 220},  // sports
};

}  // namespace

TEST_P(Handling, FeelsLikeACar) {
    const int car = GetParam();
    const Figures f = Measure();
    std::printf("%-9s 0-100 %.1f s  top %.0f km/h  brake %.1f m  grip %.2f g  slip %.1f deg  lift %.0f %%  "
                "turn %.0f deg  rebound %.2f m%s\n",
                content::CarName(car), f.zeroTo100, f.topSpeed, f.brake100, f.grip40, f.worstSlip, f.worstLift * 100,
                f.leastTurn, f.resetRebound, f.resetBounces ? " (bounces)" : "");
    const Expect& e = kExpect[car];
    EXPECT_GE(f.zeroTo100, e.zeroTo100Min);
    EXPECT_LE(f.zeroTo100, e.zeroTo100Max);
    EXPECT_GE(f.topSpeed, e.topMin);
    EXPECT_LE(f.topSpeed, e.topMax);
    EXPECT_GE(f.brake100, 30.0f);
    EXPECT_LE(f.brake100, 45.0f);
    EXPECT_GE(f.grip40, 0.9f);
    EXPECT_LE(f.grip40, 1.2f);
    EXPECT_EQ(f.worstLift, 0.0f);
    EXPECT_LT(f.worstSlip, 12.0f);  // turning, never spinning
    EXPECT_GT(f.leastTurn, 30.0f);
    EXPECT_FALSE(f.resetBounces);
    EXPECT_LT(f.resetRebound, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cars, Handling, ::testing::Range(0, int(std::size(kExpect))),
                         [](const auto& info) { return std::string(content::CarName(info.param)); });
