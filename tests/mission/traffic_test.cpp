// Traffic cars stop for the player's car and for each other, and drive on 2 s after each exit.
#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/motion/path_mover.h"
#include "game/mission/traffic_controller.h"
#include "mission_fixture.h"

using namespace engine;
using namespace game;

namespace {

class Traffic : public MissionTest {
protected:
    void SetUpTraffic() {
        StartMission(1, 1);
        auto controllers = FindObjectsOfType<TrafficController>();
        ASSERT_FALSE(controllers.empty());
        zone = controllers[0];
        mover = zone->ho_move.get();
        ASSERT_NE(mover, nullptr);
        Frames(5);
    }
    Collider& Other(const std::string& tag) {
        GameObject* o = CreateObject("Other_" + tag);
        o->tag = tag;
        o->transform.SetLocalPosition({500, 0, 500});
        auto* c = o->AddComponent<BoxCollider>();
        c->isTrigger = true;
        return *c;
    }
    int Honks() const {
        auto* audio = eng.FindService<AudioServer>();
        namespace s = content::sounds;
        int n = 0;
        for (const char* clip : {s::kHorn1, s::kHorn2, s::kHorn3}) n += audio->Count(clip, AudioEvent::Kind::OneShot);
        return n;
    }
    TrafficController* zone = nullptr;
    PathMover* mover = nullptr;
};

}  // namespace

TEST_F(Traffic, StopsForThePlayerAndDrivesOnTwoSecondsAfterItLeaves) {
    SetUpTraffic();
    Collider& player = Other("Player");
    log::Capture cap;
    const int honks = Honks();
    zone->OnTriggerEnter(player);
    EXPECT_TRUE(mover->paused());
    EXPECT_EQ(Honks(), honks + 1);
    EXPECT_TRUE(cap.Contains(" Traffic enter Collider with  Player"));
    const float at = mover->distance();
    Seconds(3.0);
    EXPECT_FLOAT_EQ(mover->distance(), at);  // waits as long as the car is there
    zone->OnTriggerExit(player);
    EXPECT_TRUE(cap.Contains(" Traffic exit collision with Player"));
    Seconds(1.9);
    EXPECT_TRUE(mover->paused());
    Seconds(0.2);
    EXPECT_FALSE(mover->paused());
    Seconds(1.0);
    EXPECT_NEAR(mover->distance() - at, mover->speed * 1.1f, 0.1f);  // on from where it stood, since 2.0 s
}

TEST_F(Traffic, EachExitSchedulesItsOwnResumeAndNothingCountsWhoIsInside) {
    SetUpTraffic();
    Collider& player = Other("Player");
    Collider& traffic = Other("TrafficVehicle");
    // Two cars in the zone; the first leaves: on it goes 2 s later, the second still inside.
    zone->OnTriggerEnter(player);
    zone->OnTriggerEnter(traffic);
    zone->OnTriggerExit(player);
    Seconds(2.1);
    EXPECT_FALSE(mover->paused());
    // Out and back within 2 s: stopped again, but the first exit's resume still fires.
    zone->OnTriggerExit(traffic);
    Seconds(1.0);
    zone->OnTriggerEnter(traffic);
    EXPECT_TRUE(mover->paused());
    Seconds(1.1);
    EXPECT_FALSE(mover->paused());
    // Anything else only gets the second line.
    log::Capture cap;
    const int honks = Honks();
    zone->OnTriggerEnter(Other("Hurdles"));
    EXPECT_FALSE(mover->paused());
    EXPECT_EQ(Honks(), honks);
    EXPECT_TRUE(cap.Contains(" Traffic enter Collider with ...."));
    EXPECT_FALSE(cap.Contains(" Traffic enter Collider with  Player"));
}

TEST_F(Traffic, ThePlayersCarInFrontStopsItThroughThePhysics) {
    SetUpTraffic();
    GameObject* vehicle = &mover->gameObject();
    // The player's car a few metres in front of the traffic car.
    Vec3 ahead = vehicle->transform.position() + vehicle->transform.forward() * 6.0f;
    car->transform.SetPosition({ahead.x, 1.15f, ahead.z});
    car->transform.SetRotation(vehicle->transform.rotation());
    Frames(3);
    EXPECT_TRUE(mover->paused());
    car->transform.SetPosition(ahead + Vec3(0, 1.15f, 0) + vehicle->transform.right() * 12.0f);
    Seconds(1.5);
    EXPECT_TRUE(mover->paused());
    Seconds(0.8);
    EXPECT_FALSE(mover->paused());
}

TEST_F(Traffic, TimeScaleZeroHoldsAScheduledResume) {
    SetUpTraffic();
    Collider& player = Other("Player");
    zone->OnTriggerEnter(player);
    zone->OnTriggerExit(player);
    Seconds(1.0);
    Time::SetTimeScale(0);
    Seconds(5.0);
    EXPECT_TRUE(mover->paused());
    Time::SetTimeScale(1);
    Seconds(1.1);
    EXPECT_FALSE(mover->paused());
}
