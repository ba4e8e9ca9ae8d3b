/*
 * Runs TweenUI on a panel and samples its transform as frames pass. The panel is built hidden so a
 * test can set the fields first; showing it starts the tween. A listener object, named as
 * ActionCall, records when the tween reports its start. The waits assume 60 frames a second, so 30
 * frames are half a second.
 */
#include "game/menu/tween_ui.h"
#include "menu_fixture.h"

using namespace game;

using engine::Vec3;

namespace {

// Keeps the time of each TweenStart call, so a test can check both how many came and when.
struct StartListener : engine::Component {
    WW_COMPONENT(StartListener)
    std::vector<double> at;
    void TweenStart() { at.push_back(engine::Time::time()); }
    WW_METHODS(WW_METHOD(StartListener, TweenStart))
};

class TweenUITest : public MenuTest {
protected:
    // The default place is away from the origin, which makes a snap to zero visible. Every call
    // points panel at the new object; an earlier one stays in the scene.
    TweenUI* Panel(Vec3 at = {5, 6, 7}) {
        panel = engine::CreateObject("Panel");
        panel->transform.SetLocalPosition(at);
        panel->SetActive(false);
        return panel->AddComponent<TweenUI>();
    }
    StartListener* Listener() { return engine::CreateObject("Listener")->AddComponent<StartListener>(); }
    static void ExpectNear(Vec3 a, Vec3 b) {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }
    engine::GameObject* panel = nullptr;
};

// With both points left at zero the tween has nowhere to go, yet it still moves the panel from (5,
// 6, 7) to the origin at once. After 30 frames, 0.5 s, the 0.35 s tween must be over.
TEST_F(TweenUITest, DefaultsSnapToTheOriginAndStayThere) {
    auto* t = Panel();
    EXPECT_EQ(t->CompleteTime, 0.35f);
    EXPECT_EQ(t->WaitTime, 0.0f);
    EXPECT_EQ(t->ActionType, TweenUI::Type::Position);
    EXPECT_EQ(t->TweenType, engine::Ease::Linear);
    panel->SetActive(true);
    ExpectNear(panel->transform.position(), {0, 0, 0});
    Frames(30);
    ExpectNear(panel->transform.position(), {0, 0, 0});
    EXPECT_FALSE(engine::Tweener::IsTweening(*panel));
}

TEST_F(TweenUITest, DelayedMoveSendsTweenStartWhenItBeginsAndReplaysOnEachShow) {
    auto* t = Panel();
    auto* listener = Listener();
    t->StartPoint = {-800, 0, 0};
    t->EndPoint = {0, 0, 0};
    t->WaitTime = 1.0f;
    t->ActionCall = &listener->gameObject();
    Frames(1);
    const double shownAt = engine::Time::time();
    panel->SetActive(true);
    ExpectNear(panel->transform.position(), {-800, 0, 0});
    Frames(30);
    EXPECT_TRUE(listener->at.empty());
    ExpectNear(panel->transform.position(), {-800, 0, 0});  // still waiting
    // 70 frames are about 1.17 s: past the 1 s wait but before the end at 1.35 s, so a call seen
    // here was sent at the beginning of the move.
    Frames(40);
    ASSERT_EQ(listener->at.size(), 1u);
    EXPECT_NEAR(listener->at[0] - shownAt, 1.0, 0.05);
    Frames(20);  // 1.35 s in all
    ExpectNear(panel->transform.position(), {0, 0, 0});

    // No frame runs between hiding and showing, so the jump back to the start point has to happen
    // in SetActive itself. The wait applies again, hence 90 frames, 1.5 s, for the second run.
    panel->SetActive(false);
    panel->SetActive(true);  // shown again: starts over
    ExpectNear(panel->transform.position(), {-800, 0, 0});
    Frames(90);
    EXPECT_EQ(listener->at.size(), 2u);
    ExpectNear(panel->transform.position(), {0, 0, 0});
}

TEST_F(TweenUITest, ScaleAndRotationTweensNeverNotify) {
    auto* listener = Listener();
    auto* s = Panel();
    s->ActionType = TweenUI::Type::Scale;
    s->StartPoint = {0, 0, 0};
    s->EndPoint = {1, 1, 1};
    s->ActionCall = &listener->gameObject();
    panel->SetActive(true);
    ExpectNear(panel->transform.localScale(), {0, 0, 0});
    Frames(30);
    ExpectNear(panel->transform.localScale(), {1, 1, 1});

    // A new panel for the rotation; both tweens share the listener, so the one check at the end
    // covers them.
    auto* r = Panel();
    r->ActionType = TweenUI::Type::Rotation;
    r->StartPoint = {0, 0, 0};
    r->EndPoint = {0, 90, 0};
    r->ActionCall = &listener->gameObject();
    panel->SetActive(true);
    Frames(30);
    EXPECT_NEAR(panel->transform.localEulerAngles().y, 90.0f, 0.1f);
    EXPECT_TRUE(listener->at.empty());
}

TEST_F(TweenUITest, PingPongLoopsForeverWithoutNotifying) {
    auto* t = Panel();
    auto* listener = Listener();
    t->StartPoint = {0, 0, 0};
    t->EndPoint = {0, 100, 0};
    t->CompleteTime = 0.5f;
    t->TweenType = engine::Ease::PingPong;
    t->ActionCall = &listener->gameObject();
    panel->SetActive(true);
    Frames(30);  // there
    // The panel covers about 3.3 units a frame (100 in 30 frames), so a margin of 5 allows for
    // being one frame off.
    EXPECT_NEAR(panel->transform.position().y, 100.0f, 5.0f);
    Frames(30);  // and back
    EXPECT_NEAR(panel->transform.position().y, 0.0f, 5.0f);
    // Ten more seconds, ten full round trips, and the tween must still be alive.
    Frames(600);
    EXPECT_TRUE(engine::Tweener::IsTweening(*panel));
    EXPECT_TRUE(listener->at.empty());
}

}  // namespace
