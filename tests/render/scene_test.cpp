// Cameras, particles and frame statistics without a window (the headless rules).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

using namespace engine;

// GameCam stays at the default depth, so MenuCam at depth 5 wins. Deactivating a camera's object
// and disabling its component must each take it out of the choice, and with no candidate left
// main() is null, which callers have to allow for.
TEST(Camera, TheActiveCameraWithTheHighestDepthDraws) {
    Engine e;
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* game = CreateObject("GameCam");
    auto* gc = game->AddComponent<Camera>();
    GameObject* menu = CreateObject("MenuCam");
    auto* mc = menu->AddComponent<Camera>();
    mc->depth = 5;
    EXPECT_EQ(Camera::main(), mc);
    menu->SetActive(false);  // hiding its object hands the screen over
    EXPECT_EQ(Camera::main(), gc);
    gc->SetEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

// A yaw of 90 degrees turns the camera's forward from +Z to +X. From (1, 2, 3) the point (11, 2,
// 3) is then 10 units straight ahead, so it lands at half of 1280 by 720, and the returned z is
// that distance ahead, not a depth buffer value.
TEST(Camera, ProjectionFollowsTheWorldsHandednessAndRoundTrips) {
    Engine e;
    GameObject* o = CreateObject("cam");
    o->transform.SetLocalPosition({1, 2, 3});
    o->transform.SetEulerAngles({0, 90, 0});  // looking along +X; its right is -Z
    auto* cam = o->AddComponent<Camera>();
    const Vec2 screen(1280, 720);

    Vec3 ahead = cam->WorldToScreenPoint({11, 2, 3}, screen);
    EXPECT_NEAR(ahead.x, 640, 1e-3f);
    EXPECT_NEAR(ahead.y, 360, 1e-3f);
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    EXPECT_GT(cam->WorldToScreenPoint({11, 2, 2}, screen).x, 640);  // to the camera's right
    EXPECT_LT(cam->WorldToScreenPoint({11, 3, 3}, screen).y, 360);  // above: nearer the top edge
    EXPECT_LT(cam->WorldToScreenPoint({-5, 2, 3}, screen).z, 0);    // behind

    // Each pixel becomes a ray, and a point 25 units along it must project back to the same pixel.
    // Corners and an off-centre pixel are included because a wrong aspect ratio or a flipped y
    // would still pass at the centre.
    for (Vec2 p : {Vec2(0, 0), Vec2(1280, 720), Vec2(100, 600), Vec2(640, 360)}) {
        Ray r = cam->ScreenPointToRay(p, screen);
        Vec3 back = cam->WorldToScreenPoint(r.GetPoint(25), screen);
        EXPECT_NEAR(back.x, p.x, 0.05f);
        EXPECT_NEAR(back.y, p.y, 0.05f);
    }

    // The view matrix puts what the camera looks at on OpenGL's -Z.
    Vec4 eye = cam->ViewMatrix() * Vec4(11, 2, 3, 1);
    EXPECT_NEAR(eye.z, -10, 1e-4f);
    // Dividing by w gives normalised coordinates, where 0 is the middle of the screen.
    Vec4 clip = cam->ProjectionMatrix(16.0f / 9.0f) * eye;
    EXPECT_NEAR(clip.x / clip.w, 0, 1e-5f);
}

// One system runs through all the phases below, so its settings and live particles carry over and
// the order of the steps matters. Simulate is called directly, because engine frames without a
// window don't advance particles.
TEST(ParticleSystem, EmitsAtItsRateAgesOutAndStaysWithinItsCap) {
    Engine e;
    GameObject* o = CreateObject("smoke");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->emissionRate = 50;
    ps->startLifetime = 1.0f;
    ps->startSpeed = 2;
    ps->shapeAngle = 0;
    ASSERT_TRUE(ps->isPlaying());  // plays on wake

    // 30 steps of 1/60 s make half a second, and 50 a second gives 25 particles, none yet old
    // enough to die. The tolerance of 1 allows for rounding in the emission count.
    for (int i = 0; i < 30; ++i) ps->Simulate(1.0f / 60.0f);
    EXPECT_NEAR(ps->particleCount(), 25, 1);
    for (const auto& p : ps->particles()) EXPECT_GT(p.position.z, 0.0f);  // a cone opens along +Z

    // After 1.5 s in total about 75 have been emitted, and the first 25 have outlived their one
    // second.
    for (int i = 0; i < 60; ++i) ps->Simulate(1.0f / 60.0f);
    EXPECT_NEAR(ps->particleCount(), 50, 1);  // steady state: rate × lifetime

    ps->enableEmission = false;
    // The 61st step takes the time clearly past the lifetime, since 60 rounded steps of 1/60 could
    // fall just short of 1 s. Ageing has to go on while emission is off.
    for (int i = 0; i < 61; ++i) ps->Simulate(1.0f / 60.0f);
    EXPECT_EQ(ps->particleCount(), 0);

    ps->enableEmission = true;
    ps->maxParticles = 10;
    ps->emissionRate = 1000;
    // 0.1 s at 1000 a second asks for 100 particles, but the cap lets only 10 live.
    ps->Simulate(0.1f);
    EXPECT_EQ(ps->particleCount(), 10);
    // The setting is now far above what the system may hold, so kHardLimit has to stop the growth.
    // 20 steps of 0.25 s ask for about 5000 particles that live 100 s; raising kHardLimit beyond
    // that would need a longer run here.
    ps->maxParticles = 1 << 30;
    ps->startLifetime = 100;
    for (int i = 0; i < 20; ++i) ps->Simulate(0.25f);
    EXPECT_EQ(ps->particleCount(), ParticleSystem::kHardLimit);

    ps->Stop(true);
    EXPECT_EQ(ps->particleCount(), 0);
    // Emission is still enabled at 1000 a second, so an empty result shows that Stop ended playing
    // and didn't just clear the particles.
    ps->Simulate(1);
    EXPECT_EQ(ps->particleCount(), 0);

    // A burst, falling under gravity; a copy takes the settings but none of the particles.
    ps->gravityModifier = 1;
    // With no speed and no radius the burst starts at rest at the origin, so only gravity can
    // change y.
    ps->startSpeed = 0;
    ps->shapeRadius = 0;
    ps->Emit(5);
    ps->Pause();
    ps->Simulate(1);
    EXPECT_EQ(ps->particles()[0].position.y, 0.0f);
    ps->Play();
    ps->enableEmission = false;
    // With gravity near 9.8, half a second drops a particle about 1.2 units by the exact formula,
    // or about 2.5 if one step updates the speed first. The bound of -1 accepts either.
    ps->Simulate(0.5f);
    EXPECT_LT(ps->particles()[0].position.y, -1.0f);
    GameObject* copy = Instantiate(*o);
    EXPECT_EQ(copy->GetComponent<ParticleSystem>()->particleCount(), 0);
    EXPECT_EQ(copy->GetComponent<ParticleSystem>()->gravityModifier, 1.0f);
}

// A rate of 100 over 60 frames would leave particles behind if frames simulated them. Game code
// can still read and write the settings as usual.
TEST(ParticleSystem, HeadlessFramesKeepTheFieldsAndSkipTheSimulation) {
    Engine e;
    GameObject* o = CreateObject("dust");
    auto* ps = o->AddComponent<ParticleSystem>();
    ps->emissionRate = 100;
    for (int i = 0; i < 60; ++i) e.Frame();
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_TRUE(ps->isEmitting());
    ps->startColor = Color(1, 0, 0, 0.5f);
    EXPECT_EQ(ps->startColor, Color(1, 0, 0, 0.5f));
}

// The samples 1 to 100 make each rank equal its value, so p95 is the 95th smallest. Percentile
// must sort its input and keep rank 0 at the first element: {3, 1, 2} at 0 gives 1. No samples
// give 0, and a 16 ms mean frame gives 1000 / 16 = 62.5 fps.
TEST(FrameTimes, PercentilesByNearestRank) {
    FrameTimes t;
    EXPECT_EQ(t.CpuSummary().p99, 0.0f);
    for (int i = 1; i <= 100; ++i) t.Add(float(i), float(i) + 1, 16.0f);
    auto s = t.CpuSummary();
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.p50, 50.0f);
    EXPECT_EQ(s.p95, 95.0f);
    EXPECT_EQ(s.p99, 99.0f);
    EXPECT_EQ(s.max, 100.0f);
    EXPECT_NEAR(s.mean, 50.5f, 1e-4f);
    EXPECT_NEAR(t.FrameSummary().fps, 62.5f, 1e-3f);
    EXPECT_EQ(FrameTimes::Percentile({7}, 99), 7.0f);
    EXPECT_EQ(FrameTimes::Percentile({3, 1, 2}, 0), 1.0f);
}

// A frame added without a scene name counts only towards the whole run: 1 + 10 + 1 + 100 + 1 =
// 113. Returning to Menu extends its first entry, giving 11 frames and two loads, and scenes keep
// the order in which they first appeared.
TEST(FrameTimes, EachSceneKeepsItsOwnFramesAndItsLoadsApart) {
    FrameTimes t;
    t.Add(1, 1, 300);  // a load's frame: whole run only
    t.AddLoad("Menu", 320);
    for (int i = 0; i < 10; ++i) t.Add(2, 2, 4, "Menu", 3);
    t.Add(9, 9, 900);
    t.AddLoad("Drive", 950);
    for (int i = 1; i <= 100; ++i) t.Add(5, 6, float(i), "Drive", 20);
    t.AddLoad("Menu", 200);
    t.Add(2, 2, 6, "Menu", 3);

    EXPECT_EQ(t.FrameSummary().count, 113u);
    EXPECT_EQ(t.FrameSummary().max, 900.0f) << "the whole run keeps the loads";
    ASSERT_EQ(t.scenes().size(), 2u);
    const FrameTimes::Scene& menu = t.scenes()[0];
    const FrameTimes::Scene& drive = t.scenes()[1];
    EXPECT_EQ(menu.name, "Menu");
    EXPECT_EQ(menu.FrameSummary().count, 11u);
    EXPECT_EQ(menu.FrameSummary().max, 6.0f);
    EXPECT_EQ(menu.loadMs, (std::vector<float>{320, 200}));
    EXPECT_EQ(drive.FrameSummary().p99, 99.0f);
    EXPECT_EQ(drive.FrameSummary().max, 100.0f);
    EXPECT_EQ(drive.CpuSummary().p50, 5.0f);
    EXPECT_EQ(drive.ProcessSummary().mean, 20.0f);
    EXPECT_EQ(drive.loadMs, std::vector<float>{950});
    t.Clear();
    EXPECT_TRUE(t.scenes().empty());
}

TEST(AutoScale, LowersTheSceneOnlyWhileFramesMissTheBudgetAndRaisesItAgain) {
    constexpr float kBudget = 11.0f;
    struct Case {
        const char* what;
        float frameMs;
        int frames;
        // Scale after the row's last frame, where 1 is full size.
        float expected;
    };
    // Each case goes on from the one before it.
    const Case cases[] = {
        {"frames within budget keep full size", 10.0f, 200, 1.0f},
        {"one slow frame (a level loading) among them changes nothing", 250.0f, 1, 1.0f},
        {"", 10.0f, 45, 1.0f},
        {"a few slow frames among fast ones change nothing either", 30.0f, 10, 1.0f},
        {"sustained slow frames step to where the budget is met, not below half", 30.0f, 200, 0.5f},
        {"frames with room bring it back up a step each half second", 5.0f, 600, 0.8f},
        {"and no higher than full size", 5.0f, 2000, 1.0f},
        {"frames just over the budget take a small step", 12.5f, 56, 0.9f},
    };
    // One instance runs through the whole table, so changing a row's length shifts the results
    // after it. For example, 600 frames of 5 ms are 3 s, or six half-second steps of 0.05, which
    // lift 0.5 to 0.8.
    engine::AutoScale a;
    for (const Case& c : cases) {
        for (int i = 0; i < c.frames; ++i) a.Add(c.frameMs, kBudget);
        EXPECT_NEAR(a.scale(), c.expected, 1e-4f) << c.what;
    }
}
