// The mission's trigger and HUD rules in the real driving scene, with the real physics where the
// rule depends on it (parking, ring removal, the lift, the delivery) and direct calls where only
// the rule's bookkeeping matters.
#include "content/levels/yard.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/mission/crash_popup.h"
#include "mission_fixture.h"

using namespace engine;
using namespace game;
namespace y = content::yard;

namespace {

class MissionRules : public MissionTest {
protected:
    // An object the car can "enter": a trigger box with a name and a tag.
    Collider& Probe(const std::string& name, const std::string& tag = "Untagged", GameObject* parent = nullptr) {
        GameObject* o = CreateObject(name, parent);
        o->tag = tag;
        o->transform.SetLocalPosition({500, 0, 500});  // far from everything
        auto* c = o->AddComponent<BoxCollider>();
        c->isTrigger = true;
        return *c;
    }
    GameObject* Ring(int task) { return currentLevel->TaskList[size_t(task)]->transform.GetChild(0) ? &currentLevel->TaskList[size_t(task)]->transform.GetChild(0)->gameObject() : nullptr; }
    // Puts the car where the ring is, facing through the bay; the physics reports the entry.
    void DriveInto(GameObject* ring, int task) {
        Vec3 p = ring->transform.position();
        car->transform.SetPosition({p.x, 1.15f, p.z});
        car->transform.SetRotation(AngleAxis(y::Bay(task).yaw, {0, 1, 0}));
        Frames(2);
    }
    void ActivateOnly(int task) {
        currentLevel->DisableAllTask();
        currentLevel->TaskList[size_t(task)]->SetActive(true);
    }
    bool Showing(const Ref<GameObject>& o) const { return o && o->activeInHierarchy(); }
};

}  // namespace

TEST_F(MissionRules, EveryBayParksTheCarAndRemovesItsRingWithoutAnExit) {
    StartMission(3, 8);  // five tasks: every bay
    ASSERT_TRUE(currentLevel && hud && player);
    const Ref<GameObject>* anchors[5] = {&currentLevel->carPos_Paint, &currentLevel->carPos_wash, nullptr,
                                        &currentLevel->carPos_Oil, &currentLevel->carPos_Engine};
    for (int task = 0; task < 5; ++task) {
        SCOPED_TRACE(y::Bay(task).ringName);
        log::Capture cap;
        ActivateOnly(task);
        Ref<GameObject> ring(Ring(task));
        ASSERT_TRUE(ring);
        ASSERT_EQ(ring->name, y::Bay(task).ringName);
        DriveInto(ring.get(), task);
        EXPECT_TRUE(hud->istasktimerStart);
        EXPECT_TRUE(body->isKinematic);
        if (anchors[task]) {
            const Transform& a = (*anchors[task])->transform;
            EXPECT_NEAR(glm::length(car->transform.localPosition() - a.localPosition()), 0.0f, 0.05f);
            EXPECT_NEAR(std::fabs(glm::dot(car->transform.localRotation(), a.localRotation())), 1.0f, 1e-3f);
        }
        EXPECT_TRUE(ring);  // still there at once
        Seconds(0.25);
        EXPECT_FALSE(ring);  // gone 0.2 s later
        Seconds(0.5);
        // No exit was reported for the removed ring: the timer runs on, nothing was logged.
        EXPECT_TRUE(hud->istasktimerStart);
        EXPECT_TRUE(body->isKinematic);
        EXPECT_FALSE(cap.Contains("YellowRing_Washing"));
        EXPECT_FALSE(cap.Contains("YellowLifter"));
        if (task == y::kWash) {
            EXPECT_TRUE(Showing(currentLevel->washingPanel));
        }
        // The task ends on the HUD's timer: the car is free and off the lift.
        hud->localtasktimer = 0.01f;
        Frames(2);
        EXPECT_FALSE(hud->istasktimerStart);
        EXPECT_FALSE(body->isKinematic);
        EXPECT_FALSE(Showing(currentLevel->washingPanel));
        EXPECT_EQ(car->transform.parent(), nullptr);
        Seconds(3.0);  // let a lowered lift and the car settle
        hud->localtasktimer = 0;
    }
}

TEST_F(MissionRules, TheLiftCarriesTheCarUpAndBringsItDown) {
    StartMission(1, 7);  // paint, wash, lift
    ActivateOnly(y::kLift);
    Ref<GameObject> ring(Ring(y::kLift));
    DriveInto(ring.get(), y::kLift);
    ASSERT_TRUE(hud->istasktimerStart);
    const float groundY = car->transform.position().y;
    EXPECT_TRUE(camera->isEndingPoint);  // the camera circles the car...
    Seconds(2.9);
    EXPECT_TRUE(camera->isEndingPoint);
    Seconds(0.2);
    EXPECT_FALSE(camera->isEndingPoint);  // ...for three seconds
    EXPECT_NEAR(car->transform.position().y - groundY, 1.6f, 0.05f);
    EXPECT_EQ(car->transform.parent(), &currentLevel->tweenLifter->transform());
    hud->localtasktimer = 0.01f;
    Seconds(5.0);
    EXPECT_EQ(car->transform.parent(), nullptr);
    EXPECT_FALSE(body->isKinematic);
    EXPECT_LT(car->transform.position().y, groundY + 0.25f);  // down with the platform
    EXPECT_GT(glm::dot(car->transform.up(), Vec3(0, 1, 0)), 0.95f);  // on its wheels
    EXPECT_LT(glm::length(body->velocity()), 0.5f);
}

TEST_F(MissionRules, PaintRingThatIsAlsoAGateClosesThenOpensTheDoor) {
    StartMission(1, 1);
    GameObject* ring = Ring(y::kPaint);
    ring->tag = "PaintGate";
    TweenRotation* door = currentLevel->PaintDoorObj.get();
    ASSERT_TRUE(door);
    log::Capture cap;
    player->OnTriggerEnter(*ring->GetComponent<Collider>());
    EXPECT_EQ(player->followCounter, 1);
    EXPECT_TRUE(door->enabled());
    EXPECT_TRUE(door->isForward());        // closed by the paint row, then opened by the gate row
    EXPECT_FALSE(camera->isAnimate);      // after parking the gate lets the camera follow
    EXPECT_TRUE(cap.Contains("Gate OPen PLz"));
    EXPECT_TRUE(hud->istasktimerStart);
}

TEST_F(MissionRules, GatesHoldOrFreeTheCameraBeforeAndAfterThePaintJob) {
    StartMission(1, 2);
    Collider& paintGate = Probe("Gate", "PaintGate");
    Collider& washGate = Probe("Gate", "WashGate");
    struct Step {
        Collider* gate;
        bool afterPaint;
        bool holds;
    };
    const Step steps[] = {
        {&paintGate, false, true},   // before the booth: the camera watches the car roll in
        {&washGate, false, false},
        {&paintGate, true, false},   // leaving the booth: follow again
        {&washGate, true, true},     // the wash bay's gate holds it
    };
    for (const Step& s : steps) {
        player->followCounter = s.afterPaint ? 1 : 0;
        camera->isAnimate = !s.holds;
        player->OnTriggerEnter(*s.gate);
        EXPECT_EQ(camera->isAnimate, s.holds) << s.gate->gameObject().tag << " after paint " << s.afterPaint;
    }
    // The real booth: parking in it sets the follow counter for good.
    player->followCounter = 0;
    DriveInto(Ring(y::kPaint), y::kPaint);
    EXPECT_EQ(player->followCounter, 1);
}

// Anything of the scene by name, inactive objects included.
static GameObject* Named(Engine& eng, const std::string& name) {
    for (GameObject* o : eng.AllObjects())
        if (o->name == name) return o;
    return nullptr;
}

TEST_F(MissionRules, AGateHoldsTheCameraOnlyWhileTheCarIsInIt) {
    StartMission(1, 7);  // paint, then wash
    struct Case {
        const char* gate;
        int followCounter;  // 0 before the paint job, 1 after it
    };
    for (const Case& c : {Case{"PaintGate_In", 0}, Case{"WashGate_In", 1}}) {
        SCOPED_TRACE(c.gate);
        GameObject* gate = Named(eng, c.gate);
        ASSERT_TRUE(gate);
        player->followCounter = c.followCounter;
        const Vec3 at = gate->transform.position();
        car->transform.SetPosition({at.x, 1.15f, at.z});
        Frames(2);
        ASSERT_TRUE(camera->isAnimate);
        const Vec3 held = camera->transform().position();
        Frames(3);
        EXPECT_EQ(camera->transform().position(), held);
        // Out of the gate (north, the way the wash lane leaves): the camera follows again.
        car->transform.SetPosition({at.x, 1.15f, at.z + 30.0f});
        Frames(2);
        EXPECT_FALSE(camera->isAnimate);
        Frames(2);
        EXPECT_NE(camera->transform().position(), held);
    }
    // A gate switched off under the car sends no exit; the camera follows all the same.
    GameObject* wash = Named(eng, "WashGate_In");
    const Vec3 at = wash->transform.position();
    car->transform.SetPosition({at.x, 1.15f, at.z});
    Frames(2);
    ASSERT_TRUE(camera->isAnimate);
    wash->SetActive(false);
    Frames(2);
    EXPECT_FALSE(camera->isAnimate);
}

TEST_F(MissionRules, TheKeyboardDrivesOnWhileAGateHoldsTheCamera) {
    Constants::SetVehicleControl("buttons");  // the steering keys steer (in tilt they lean the phone)
    StartMission(1, 1);
    auto* vc = car->GetComponent<VehicleControl>();
    GameObject* gate = Named(eng, "PaintGate_In");
    ASSERT_TRUE(vc && gate);
    // Ten metres before the gate, facing into the booth, and W held.
    const Quat facing = AngleAxis(y::Bay(y::kPaint).yaw, {0, 1, 0});
    const Vec3 forward = facing * Vec3(0, 0, 1);
    const Vec3 start = gate->transform.position() - forward * 19.0f;
    car->transform.SetPosition({start.x, 1.15f, start.z});
    car->transform.SetRotation(facing);
    Frames(2);
    ASSERT_FALSE(camera->isAnimate);
    input->SetKey(Key::W, true);
    int frames = 0;
    for (; !camera->isAnimate && frames < 600; ++frames) Frames(1);
    ASSERT_TRUE(camera->isAnimate) << "the car never reached the gate";
    EXPECT_EQ(vc->accelFwd, 1.0f);
    // In the gate: let go of W, brake with S and steer with A; the car obeys.
    input->SetKey(Key::W, false);
    input->SetKey(Key::S, true);
    input->SetKey(Key::A, true);
    Frames(1);
    EXPECT_EQ(vc->accelFwd, 0.0f);
    EXPECT_EQ(vc->accelBack, -1.0f);
    EXPECT_LT(vc->steerAmount, 0.0f);  // held steering builds up from the first frame
    input->ReleaseAll();
    Frames(15);
    EXPECT_EQ(vc->accelBack, 0.0f);
    EXPECT_EQ(vc->steerAmount, 0.0f);
}

TEST_F(MissionRules, RingsAndStarsCount) {
    StartMission(1, 1);
    const int starsBefore = UIControllerState::LevelStar;
    std::vector<Ref<GameObject>> rings;
    for (int i = 0; i < 3; ++i) {
        Collider& c = Probe("GreenRing", "GreenPointer");
        rings.emplace_back(&c.gameObject());
        player->OnTriggerEnter(c);
    }
    GameObject* star = CreateObject("Star");
    Ref<GameObject> starRef(star);
    Collider& starTrigger = Probe("StarTrigger", "Star", star);
    player->OnTriggerEnter(starTrigger);
    Frames(1);
    EXPECT_EQ(UIManagerState::RingCrossingCounter, 3);
    EXPECT_TRUE(UIManagerState::isStarCollect);
    EXPECT_EQ(UIControllerState::LevelStar, starsBefore + 1);
    for (auto& r : rings) EXPECT_FALSE(r);
    EXPECT_FALSE(starRef);  // the star's parent goes, not only its trigger
    EXPECT_NE(Engine::Current().Find("StarSparkle"), nullptr);
    // A new mission starts the counts afresh (the stars of an attempt are the menu's to reset).
    StartMission(1, 1);
    EXPECT_EQ(UIManagerState::RingCrossingCounter, 0);
    EXPECT_FALSE(UIManagerState::isStarCollect);
}

TEST_F(MissionRules, LeavingTheRingStopsTheTimerAndTheNextEntryResumesIt) {
    StartMission(1, 2);
    // Entering removes the ring 0.2 s later; the exit comes from a second one of the same name.
    player->OnTriggerEnter(Probe("YellowRing_Washing"));
    Collider& ring = Probe("YellowRing_Washing");
    ASSERT_TRUE(hud->istasktimerStart);
    const float drawn = hud->localtasktimer;
    EXPECT_GE(drawn, 5.0f);
    EXPECT_LE(drawn, 9.0f);
    Seconds(2.0);
    log::Capture cap;
    player->OnTriggerExit(ring);
    EXPECT_TRUE(cap.Contains("YellowRing_Washing"));
    EXPECT_FALSE(hud->istasktimerStart);
    const float left = hud->localtasktimer;
    EXPECT_NEAR(left, drawn - 2.0f, 0.05f);
    Seconds(3.0);
    EXPECT_FLOAT_EQ(hud->localtasktimer, left);  // stopped, not ended
    EXPECT_EQ(hud->counterOfTaskDone, 0);
    hud->TaskTimerShow();
    EXPECT_FLOAT_EQ(hud->localtasktimer, left);  // resumed, not drawn again
    Seconds(left + 0.1);
    EXPECT_EQ(hud->counterOfTaskDone, 1);
}

TEST_F(MissionRules, SkippingCostsTenCashAndNeedsMoreThanTen) {
    struct Case {
        int cash;
        bool skips;
        int left;
    };
    for (const Case& c : {Case{10, false, 10}, Case{11, true, 1}, Case{500, true, 490}}) {
        SCOPED_TRACE(c.cash);
        StartMission(1, 2);
        Prefs::SetInt(PrefKeys::TotalCash, c.cash);
        hud->TaskTimerShow();
        log::Capture cap;
        hud->SkipToContinueClick();
        EXPECT_EQ(Constants::GetTotalCash(), c.left);
        EXPECT_EQ(cap.Contains("popup show not enough cash"), !c.skips);
        Frames(1);
        EXPECT_EQ(hud->counterOfTaskDone, c.skips ? 1 : 0);
    }
    // No timer running: nothing happens, whatever the balance.
    StartMission(1, 2);
    Prefs::SetInt(PrefKeys::TotalCash, 100);
    hud->SkipToContinueClick();
    EXPECT_EQ(Constants::GetTotalCash(), 100);
}

TEST_F(MissionRules, TwoFingersOnSkipInOneFrameChargeOnce) {
    StartMission(1, 2);
    Prefs::SetInt(PrefKeys::TotalCash, 100);
    hud->TaskTimerShow();
    Frames(1);
    GameObject* skip = eng.Find("SkipBtn");
    ASSERT_TRUE(skip && skip->activeInHierarchy());
    const Rect r = skip->GetComponent<RectTransform>()->GetScreenRect();
    const Vec2 centre = r.center();
    input->SetTouch(1, centre - Vec2(10, 0));
    input->SetTouch(2, centre + Vec2(10, 0));
    Frames(1);
    input->ReleaseTouch(1);
    input->ReleaseTouch(2);
    Frames(2);
    EXPECT_EQ(Constants::GetTotalCash(), 90);
    EXPECT_EQ(hud->counterOfTaskDone, 1);
}

TEST_F(MissionRules, TimerTextCountsWholeSecondsDown) {
    EXPECT_EQ(UIManager::FormatTimer(6.7f), "00h:00m:06s");
    EXPECT_EQ(UIManager::FormatTimer(3725.9f), "01h:02m:05s");
    EXPECT_EQ(UIManager::FormatTimer(-0.01f), "00h:00m:00s");
    StartMission(1, 1);
    hud->localtasktimer = 7.0f;  // a 7-second task
    hud->TaskTimerShow();
    Frames(1);
    EXPECT_EQ(hud->eachTaskTimer_txt->text, "00h:00m:06s");  // the frame's time goes first
    int frames = 1;
    for (; hud->istasktimerStart && frames < 1000; ++frames) Frames(1);
    EXPECT_EQ(frames, 420);  // 7 s at 60 frames a second
    EXPECT_EQ(hud->eachTaskTimer_txt->text, "00h:00m:00s");
    EXPECT_FALSE(hud->istasktimerStart);
    EXPECT_EQ(hud->gameTotalTask_txt->text, UIManager::kDeliverText);
    EXPECT_TRUE(currentLevel->FinalDestinationPanel->activeSelf());
}

TEST_F(MissionRules, DeliveryCompletesTheLevelSixSecondsLater) {
    StartMission(1, 1);
    DriveInto(Ring(y::kPaint), y::kPaint);
    hud->localtasktimer = 0.01f;
    Seconds(0.3);
    ASSERT_TRUE(currentLevel->FinalDestinationPanel->activeSelf());
    Frames(2);
    EXPECT_EQ(player->target->tag, "FinalDestination");  // the arrow turns to the customer
    GameObject* spot = currentLevel->carFinalPos_Deliver.get();
    Vec3 pad = spot->transform.position();
    car->transform.SetPosition(pad + Vec3(0, 0.1f, -1.5f));
    Frames(2);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_TRUE(camera->isEndingPoint);
    EXPECT_NEAR(glm::length(car->transform.position() - pad), 0.0f, 0.01f);
    EXPECT_FALSE(player->arrowPointer->activeSelf());
    Seconds(5.8);
    EXPECT_FALSE(hud->levelComplete->activeSelf());
    Seconds(0.3);
    EXPECT_TRUE(hud->levelComplete->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(MissionRules, EveryHurdleTouchSchedulesItsOwnCrashPopup) {
    StartMission(1, 1);
    GameObject* cone = CreateObject("Cone");
    cone->tag = "Hurdles";
    Collision hit;
    hit.collider = cone->AddComponent<BoxCollider>();
    Collision other = hit;
    GameObject* wall = CreateObject("Wall");
    other.collider = wall->AddComponent<BoxCollider>();
    player->OnCollisionEnter(other);  // not a hurdle: nothing
    EXPECT_FALSE(body->isKinematic);

    player->OnCollisionEnter(hit);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_TRUE(camera->isEndingPoint);
    EXPECT_TRUE(hud->crashedImg->activeSelf());
    EXPECT_FALSE(hud->vehiclesBtn->activeSelf());
    Seconds(1.0);
    player->OnCollisionEnter(hit);  // a second touch while the first popup waits
    Seconds(2.9);
    EXPECT_FALSE(hud->crashPopUp->activeSelf());
    Seconds(0.2);
    EXPECT_TRUE(hud->crashPopUp->activeSelf());  // 4 s after the first touch
    hud->crashPopUp->SetActive(false);
    Seconds(0.8);
    EXPECT_FALSE(hud->crashPopUp->activeSelf());
    Seconds(0.3);
    EXPECT_TRUE(hud->crashPopUp->activeSelf());  // and again 4 s after the second
}

TEST_F(MissionRules, ARevivedCarIsNotWreckedAgainByTheHurdleItStillTouches) {
    StartMission(1, 1);
    GameObject* cone = CreateObject("Cone");
    cone->tag = "Hurdles";
    Collision hit;
    hit.collider = cone->AddComponent<BoxCollider>();
    player->OnCollisionEnter(hit);
    ASSERT_TRUE(body->isKinematic);
    Seconds(4.2);
    auto* popup = hud->crashPopUp->GetComponent<CrashPopUP>();
    ASSERT_NE(popup, nullptr);
    popup->RestartGame();
    EXPECT_FALSE(body->isKinematic);
    player->OnCollisionEnter(hit);  // the contact it was revived in begins again
    EXPECT_FALSE(body->isKinematic);
    EXPECT_FALSE(hud->crashedImg->activeSelf());
    Seconds(1.6);
    player->OnCollisionEnter(hit);  // a fresh hit later still wrecks it
    EXPECT_TRUE(body->isKinematic);
}

TEST_F(MissionRules, CrashingIntoARealConeWrecksTheCar) {
    StartMission(1, 1);
    GameObject* cone = nullptr;
    for (GameObject* o : Engine::Current().FindGameObjectsWithTag("Hurdles"))
        if (o->name.rfind("Hurdle_cone", 0) == 0) cone = o;
    ASSERT_NE(cone, nullptr);
    Vec3 c = cone->transform.position();
    car->transform.SetPosition({c.x, 1.15f, c.z - 8});
    car->transform.SetRotation(Quat(1, 0, 0, 0));
    Frames(2);
    camera->CarAccelForward(1);
    Seconds(4.0);
    EXPECT_TRUE(body->isKinematic);
    EXPECT_TRUE(hud->crashedImg->activeSelf());
}
