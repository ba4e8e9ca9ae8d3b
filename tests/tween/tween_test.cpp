/*
 * Checks the easing curves and the two ways to animate an object. Tween components sit on an
 * object and can be played, reversed or triggered through an Animator, while Tweener calls start a
 * one-off tween with chained options. Both are advanced by the TweenService as the engine runs
 * frames, so a test sets up a tween, runs some seconds and reads the transform. Expected values
 * follow from distance, duration and elapsed time.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"

using namespace engine;

namespace {

// Frames of 1/8 s keep the arithmetic exact.
class TweenTest : public ::testing::Test {
protected:
    TweenTest() {
        engine.SetFrameTime(0.125);
        engine.AddService(std::make_unique<TweenService>(engine));
    }
    // Seconds become frames at eight to the second, rounded to the nearest: 0.375 gives 3 frames
    // and 100.25 gives 802. Use multiples of 0.125 to get the exact time asked for.
    void Run(double seconds) {
        for (int i = 0, n = int(seconds * 8 + 0.5); i < n; ++i) engine.Frame();
    }
    Engine engine;
};

// Counts the start calls and notes the game time of the latest. The method is listed in WW_METHODS
// so that SendMessage can find it by name.
struct Receiver : Component {
    WW_COMPONENT(Receiver)
    int starts = 0;
    double at = -1;
    void TweenStart() {
        ++starts;
        at = Time::time();
    }
    WW_METHODS(WW_METHOD(Receiver, TweenStart))
};

}  // namespace

TEST(Ease, EndsAreFixedAndCurvesHaveTheirShape) {
    // The loop relies on Linear being the first and PingPong the last value of the enum; a curve
    // added after PingPong would go untested.
    for (int e = int(Ease::Linear); e <= int(Ease::PingPong); ++e) {
        EXPECT_EQ(EvaluateEase(Ease(e), 0.0f), 0.0f) << e;
        EXPECT_EQ(EvaluateEase(Ease(e), 1.0f), 1.0f) << e;
        // Input below 0 is held at 0.
        EXPECT_EQ(EvaluateEase(Ease(e), -3.0f), 0.0f) << e;
    }
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::Linear, 0.3f), 0.3f);
    // The square of 0.5 is 0.25; the outward curve is its mirror image, 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(EvaluateEase(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_GT(EvaluateEase(Ease::OutBack, 0.8f), 1.0f);  // overshoots before settling
    // Results can leave the range from 0 to 1, so code that uses them must not count on it.
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0.0f);
}

TEST_F(TweenTest, ComponentPlaysForwardReversesFromWhereItIsAndStopsAtItsEnd) {
    GameObject* lift = CreateObject("lift");
    // The object is inactive while the tween is set up, so nothing plays before it has been
    // switched off.
    lift->SetActive(false);
    auto* tw = lift->AddComponent<TweenPosition>();
    tw->to = {0, 4, 0};
    tw->duration = 1;
    tw->SetEnabled(false);
    int finished = 0;
    tw->onFinished.AddListener([&] { ++finished; });
    lift->SetActive(true);
    Run(0.5);
    EXPECT_EQ(lift->transform.localPosition().y, 0);  // switched off: it does not play

    // Playing also switches the tween on. It covers 4 units in 1 s: 2 after half a second, 3 after
    // another quarter. The next half second would lead to 5, but it stops at 4.
    tw->PlayForward();
    Run(0.5);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 2);
    tw->PlayForward();  // asking again (every frame, as the HUD does) does not restart it
    Run(0.25);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 3);
    Run(0.5);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 4);
    // On arrival the tween switches itself off and reports once.
    EXPECT_FALSE(tw->enabled());
    EXPECT_EQ(finished, 1);
    for (int i = 0; i < 4; ++i) {
        tw->PlayForward();  // already there: no second arrival
        engine.Frame();
    }
    EXPECT_EQ(finished, 1);

    // Going back starts from 4 at the same speed, so a quarter of a second leads to 3.
    tw->PlayReverse();
    Run(0.25);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 3);
    tw->SetEnabled(false);  // switched off mid-way: it stays where it is
    Run(1);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 3);
    tw->SetEnabled(true);  // and goes on in the same direction
    // The remaining 3 units take 0.75 s. Arriving at the start counts as a finish too, hence the
    // second report.
    Run(1);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 0);
    EXPECT_EQ(finished, 2);

    tw->ResetToBeginning();  // reverse: the beginning is `to`
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 4);
    // Sample measures from `from` whatever the direction: a quarter of 4 is 1, even though the
    // tween is set to reverse.
    tw->Sample(0.25f);
    EXPECT_FLOAT_EQ(lift->transform.localPosition().y, 1);
}

TEST_F(TweenTest, ComponentDelayStylesAndTimeScale) {
    GameObject* obj = CreateObject("obj");
    auto* scale = obj->AddComponent<TweenScale>();
    scale->from = {0, 0, 0};
    scale->to = {2, 2, 2};
    scale->duration = 1;
    scale->delay = 0.5f;
    // During the delay the object keeps its own scale of 1 and does not jump to `from`, which is
    // 0.
    Run(0.375);
    EXPECT_EQ(obj->transform.localScale().x, 1);  // untouched while it waits
    // One second has now passed, half of it delay, so the scale is half of 2.
    Run(0.625);
    EXPECT_FLOAT_EQ(obj->transform.localScale().x, 1);  // half way through the second after the delay

    // Ping-pong turns at each end and keeps going.
    GameObject* bob = CreateObject("bob");
    auto* pp = bob->AddComponent<TweenPosition>();
    pp->to = {10, 0, 0};
    pp->duration = 1;
    pp->style = TweenStyle::PingPong;
    // One second out to 10, then half a second back to 5.
    Run(1.5);
    EXPECT_FLOAT_EQ(bob->transform.localPosition().x, 5);
    EXPECT_FALSE(pp->isForward());
    // At 2.25 s it is a quarter of the way out again, at 2.5.
    Run(0.75);  // home at 2 s, then out again
    EXPECT_FLOAT_EQ(bob->transform.localPosition().x, 2.5f);
    EXPECT_TRUE(pp->isForward());
    EXPECT_TRUE(pp->enabled());

    // A showroom turntable: 0 to 360 in a loop is a full turn, not a standstill.
    GameObject* car = CreateObject("car");
    auto* spin = car->AddComponent<TweenRotation>();
    spin->to = {0, 360, 0};
    spin->duration = 4;
    spin->style = TweenStyle::Loop;
    // Five seconds are one and a quarter turns of 4 s each: 450 degrees, which reads as 90. Taking
    // the shorter way between the two angles would give no movement at all, as 0 and 360 are the
    // same direction.
    Run(5);
    EXPECT_NEAR(car->transform.localEulerAngles().y, 90, 1e-3);

    // Paused game: scaled tweens hold, real-time ones move.
    GameObject* menu = CreateObject("menu");
    auto* real = menu->AddComponent<TweenPosition>();
    real->to = {0, 8, 0};
    real->duration = 1;
    real->ignoreTimeScale = true;
    engine.SetTimeScale(0);
    // Remembered before the pause, so the check doesn't depend on where the bobbing object happens
    // to be.
    float bobX = bob->transform.localPosition().x;
    Run(0.5);
    EXPECT_FLOAT_EQ(menu->transform.localPosition().y, 4);
    EXPECT_FLOAT_EQ(bob->transform.localPosition().x, bobX);
    engine.SetTimeScale(1);
}

TEST_F(TweenTest, AnimatorTriggersPlayTheirClipsAndWaitWhileInactive) {
    GameObject* view = CreateObject("LargeImage");
    auto* slide = view->AddComponent<TweenPosition>();
    slide->from = {-100, 0, 0};
    // `to` is left at its default, the origin, so the slide runs from -100 to 0.
    slide->duration = 0.5f;
    slide->SetEnabled(false);
    auto* anim = view->AddComponent<Animator>();
    // Both clips share one tween. The flag gives the direction: true plays it forward, false in
    // reverse.
    anim->clips.push_back({"In", slide, true});
    anim->clips.push_back({"Out", slide, false});

    anim->SetTrigger("In");
    // Checked without running a frame: the trigger itself puts the object at the beginning.
    EXPECT_FLOAT_EQ(view->transform.localPosition().x, -100);  // restarted at the beginning
    Run(0.5);
    EXPECT_FLOAT_EQ(view->transform.localPosition().x, 0);
    anim->SetTrigger("Out");
    Run(0.25);
    EXPECT_FLOAT_EQ(view->transform.localPosition().x, -50);
    EXPECT_EQ(anim->TriggerCount("Out"), 1);

    // A trigger set while the object is inactive is kept and not counted. Activating the object
    // plays it, which takes the count from 1 to 2.
    view->SetActive(false);
    anim->SetTrigger("In");
    EXPECT_EQ(anim->TriggerCount("In"), 1);
    view->SetActive(true);
    EXPECT_EQ(anim->TriggerCount("In"), 2);
    EXPECT_EQ(anim->lastTrigger(), "In");
}

TEST_F(TweenTest, ValueTweenWaitsItsDelayThenStartsOnceAndEnds) {
    GameObject* panel = CreateObject("panel");
    auto* rx = CreateObject("rx")->AddComponent<Receiver>();
    panel->transform.SetPosition({0, -500, 0});
    int completes = 0;
    // The options are chained before any frame runs, so the tween hasn't moved when the delay is
    // set.
    Tweener::Move(*panel, {0, 0, 0}, 0.5f)
        .SetDelay(1)
        .SetOnStart([rx] { rx->gameObject().SendMessage("TweenStart"); })
        .SetOnComplete([&] { ++completes; });
    // Seven frames, one short of the delay. The eighth reaches exactly 1.0 s, and the start
    // callback fires in that frame.
    Run(0.875);
    EXPECT_EQ(rx->starts, 0);
    EXPECT_EQ(panel->transform.position().y, -500);
    Run(0.125);
    EXPECT_EQ(rx->starts, 1);
    EXPECT_DOUBLE_EQ(rx->at, 1.0);
    // Half of the 0.5 s duration gives half of the distance. The waiting time does not count
    // towards the movement.
    Run(0.25);
    EXPECT_FLOAT_EQ(panel->transform.position().y, -250);
    Run(1);
    EXPECT_EQ(panel->transform.position().y, 0);
    EXPECT_EQ(rx->starts, 1);
    EXPECT_EQ(completes, 1);
    // A finished tween removes itself.
    EXPECT_EQ(Tweener::Count(), 0u);

    // Start and end equal, no delay: it snaps there and stays.
    panel->transform.SetPosition({0, 0, 0});
    // The duration ends between two frames, after 0.25 s and before 0.375 s, so the tween must
    // stop cleanly without a frame on the exact end.
    Tweener::Move(*panel, {0, 0, 0}, 0.35f);
    Run(1);
    EXPECT_EQ(panel->transform.position(), Vec3(0, 0, 0));
}

TEST_F(TweenTest, PingPongEaseLoopsForeverAndTimeScaleHoldsIt) {
    GameObject* btn = CreateObject("btn");
    btn->transform.SetLocalScale({1, 1, 1});
    // With this ease, one second leads out and the next one back, and it repeats without a loop
    // being set. The whole cycle takes 2 s.
    TweenHandle h = Tweener::Scale(*btn, {2, 2, 2}, 1).SetEase(Ease::PingPong);
    Run(0.5);
    EXPECT_FLOAT_EQ(btn->transform.localScale().x, 1.5f);
    Run(1);  // 1.5 s: on the way back
    EXPECT_FLOAT_EQ(btn->transform.localScale().x, 1.5f);
    Run(0.5);  // 2 s: home again
    EXPECT_FLOAT_EQ(btn->transform.localScale().x, 1.0f);
    // 102.25 s in all. Whole cycles of 2 s drop out and leave 0.25 s of the way out, so the scale
    // is 1.25.
    Run(100.25);
    EXPECT_FLOAT_EQ(btn->transform.localScale().x, 1.25f);
    EXPECT_TRUE(h.active());

    engine.SetTimeScale(0);
    Run(0.5);
    EXPECT_FLOAT_EQ(btn->transform.localScale().x, 1.25f);
    GameObject* menu = CreateObject("menu");
    // Started during the pause and running on real time, it covers half of 4 in half a second.
    Tweener::MoveLocal(*menu, {4, 0, 0}, 1).SetIgnoreTimeScale();
    Run(0.5);
    EXPECT_FLOAT_EQ(menu->transform.localPosition().x, 2);
    engine.SetTimeScale(1);

    // Finite ping-pong: there and back, then done at the start.
    GameObject* once = CreateObject("once");
    // The 2 counts single legs, one out and one back, so it is over after 2 s. Two full round
    // trips would take 4 s and still be running at the check.
    Tweener::MoveLocal(*once, {8, 0, 0}, 1).SetLoopPingPong(2);
    Run(3);
    EXPECT_FLOAT_EQ(once->transform.localPosition().x, 0);
    EXPECT_FALSE(Tweener::IsTweening(*once));
}

TEST_F(TweenTest, RotationTakesTheShortWayAndCancelOrDestroyEndSilently) {
    GameObject* door = CreateObject("door");
    door->transform.SetLocalEulerAngles({0, 350, 0});
    // From 350 to 10 the short way is 20 degrees up through 0, so half way lies at 0. The long way
    // would pass 180.
    Tweener::Rotate(*door, {0, 10, 0}, 1);
    Run(0.5);
    EXPECT_NEAR(door->transform.localEulerAngles().y, 0, 1e-3);  // through 0, not back through 180
    Run(0.5);
    EXPECT_NEAR(door->transform.localEulerAngles().y, 10, 1e-3);
    // Given a start, the angles are taken as they are: a full turn.
    Tweener::Rotate(*door, {0, 360, 0}, 1).SetFrom({0, 0, 0});
    Run(0.5);
    EXPECT_NEAR(door->transform.localEulerAngles().y, 180, 1e-3);
    // Lets the full turn end, so it is not among the tweens counted at the end of the test.
    Run(0.5);

    // Shared by the callbacks of the cancelled and the destroyed object. It must still be 0 at the
    // end, since neither way of ending a tween reports completion.
    int calls = 0;
    GameObject* a = CreateObject("a");
    Tweener::MoveLocal(*a, {1, 0, 0}, 1).SetOnComplete([&] { ++calls; });
    Tweener::Scale(*a, {3, 3, 3}, 1).SetOnComplete([&] { ++calls; });
    GameObject* hidden = CreateObject("hidden");
    hidden->SetActive(false);  // hidden objects keep tweening
    Tweener::MoveLocal(*hidden, {0, 2, 0}, 1);
    Run(0.5);
    // Cancel ends both tweens of the object and returns how many there were. The object stays
    // where it was, half way.
    EXPECT_EQ(Tweener::Cancel(*a), 2);
    EXPECT_FLOAT_EQ(a->transform.localPosition().x, 0.5f);
    Run(1);
    EXPECT_FLOAT_EQ(a->transform.localPosition().x, 0.5f);
    EXPECT_FLOAT_EQ(hidden->transform.localPosition().y, 2);

    GameObject* doomed = CreateObject("doomed");
    Tweener::MoveLocal(*doomed, {1, 0, 0}, 1).SetDelay(0.25f).SetOnStart([&] { ++calls; }).SetOnComplete([&] { ++calls; });
    // Destroyed before the delay is over, so the tween must neither start nor complete.
    Destroy(doomed);
    Run(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tweener::Count(), 0u);

    // A callback that throws is logged; the tween goes on.
    log::Capture cap;
    GameObject* b = CreateObject("b");
    // The exception must not leave the engine's frame or stop the tween: the object still arrives
    // at 1.
    Tweener::MoveLocal(*b, {1, 0, 0}, 0.5f).SetOnStart([] { throw std::runtime_error("start broke"); });
    Run(1);
    EXPECT_TRUE(cap.Contains("start broke"));
    EXPECT_FLOAT_EQ(b->transform.localPosition().x, 1);
}
