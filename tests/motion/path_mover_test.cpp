#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/motion/path_mover.h"

using namespace engine;

namespace {
// A 10 x 10 square, driven counter-clockwise seen from above.
PathMover* SquareMover(float speed, bool loop) {
    auto* m = CreateObject("car")->AddComponent<PathMover>();
    m->SetWaypoints({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}});
    m->speed = speed;
    m->loop = loop;
    m->turnRate = 0;
    return m;
}

void Simulate(Engine& e, double seconds) {
    int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) e.Frame();
}

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST(PathMover, DrivesAtSpeedAroundCornersAndFacesTheWay) {
    Engine e;
    auto* m = SquareMover(5, true);
    EXPECT_FLOAT_EQ(m->PathLength(), 40.0f);
    Simulate(e, 3.0);  // 15 m: past the first corner
    ExpectNear(m->transform().position(), {10, 0, 5}, 0.02f);
    ExpectNear(m->transform().forward(), {0, 0, 1}, 1e-3f);
    EXPECT_EQ(m->TargetWaypoint(), 2);
    Simulate(e, 6.0);  // 45 m in all: wrapped past the start
    ExpectNear(m->transform().position(), {5, 0, 0}, 0.02f);
    EXPECT_FALSE(m->finished());

    // A new list (and a change of the loop flag) takes effect at once.
    m->SetWaypoints({{0, 0, 0}, {30, 0, 0}});
    EXPECT_FLOAT_EQ(m->PathLength(), 60.0f);
    m->loop = false;
    EXPECT_FLOAT_EQ(m->PathLength(), 30.0f);
}

TEST(PathMover, OpenPathStopsAtItsEndAndReportsOnce) {
    Engine e;
    auto* m = SquareMover(10, false);
    int ends = 0;
    m->onPathEnd.AddListener([&] { ++ends; });
    Simulate(e, 5.0);
    EXPECT_TRUE(m->finished());
    EXPECT_EQ(ends, 1);
    ExpectNear(m->transform().position(), {0, 0, 10});
}

TEST(PathMover, PauseDeactivationAndTimeScaleZeroKeepThePlace) {
    Engine e;
    auto* m = SquareMover(4, true);
    m->startDistance = 8;  // two metres before the first corner
    Simulate(e, 1.0);
    ExpectNear(m->transform().position(), {10, 0, 2}, 0.02f);
    const float here = m->distance();

    m->Pause();
    Simulate(e, 2.0);
    EXPECT_FLOAT_EQ(m->distance(), here);
    m->gameObject().SetActive(false);
    m->gameObject().SetActive(true);
    e.SetTimeScale(0);
    m->Resume();
    Simulate(e, 1.0);
    EXPECT_FLOAT_EQ(m->distance(), here);
    ExpectNear(m->transform().position(), {10, 0, 2}, 0.02f);

    e.SetTimeScale(1);
    Simulate(e, 0.5);  // picks up where it stood, not at the start
    ExpectNear(m->transform().position(), {10, 0, 4}, 0.05f);
}

TEST(PathMover, DegenerateWaypointListsDoNotMoveOrFail) {
    Engine e;
    auto* none = CreateObject("none")->AddComponent<PathMover>();
    none->transform().SetLocalPosition({3, 0, 3});
    auto* one = CreateObject("one")->AddComponent<PathMover>();
    one->SetWaypoints({{1, 0, 1}});
    auto* repeated = CreateObject("rep")->AddComponent<PathMover>();
    repeated->SetWaypoints({{0, 0, 0}, {0, 0, 0}, {0, 0, 6}});
    repeated->loop = false;
    repeated->speed = 3;
    Simulate(e, 1.0);
    ExpectNear(none->transform().position(), {3, 0, 3});
    ExpectNear(one->transform().position(), {1, 0, 1});
    ExpectNear(repeated->transform().position(), {0, 0, 3}, 0.05f);
    ExpectNear(repeated->transform().forward(), {0, 0, 1});
}
