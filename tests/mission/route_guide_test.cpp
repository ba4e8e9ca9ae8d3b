// Finding the way: the chevrons along the route, the minimap's switch, where a revive puts the
// car and where the customer waits at the delivery.
#include <cmath>
#include <set>

#include "content/levels/yard.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/mission/crash_popup.h"
#include "game/mission/minimap.h"
#include "game/mission/route_guide.h"
#include "mission_fixture.h"

using namespace engine;
using namespace game;

namespace {

// Keeps the order of the guide's own list, which the distance and fade checks rely on. The
// pointers are borrowed; the guide still owns the marks.
std::vector<GameObject*> Shown(const RouteGuide& g) {
    std::vector<GameObject*> out;
    for (const auto& m : g.marks)
        if (m && m->activeSelf()) out.push_back(m.get());
    return out;
}

}  // namespace

// Takes the marks in order and checks each against the one before it, then finds the stretch of
// the way each lies on to check its heading. Positions are flattened to y = 0 so that height does
// not count.
TEST_F(MissionTest, ChevronsLieOnTheWayAheadOfTheCarFadeAndGoWhileParked) {
    StartMission(1, 1);
    Frames(5);
    auto* guide = FindObjectOfType<RouteGuide>();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->leg(), 0);
    const std::vector<GameObject*> marks = Shown(*guide);
    ASSERT_GE(marks.size(), 4u);
    const Vec3 at = car->transform.position();
    // An alpha is at most 1, so starting from 2 lets the first mark pass, as does starting the
    // distance from 0.
    float lastAlpha = 2, lastDistance = 0;
    for (GameObject* m : marks) {
        const Vec3 p = m->transform.position();
        EXPECT_LT(content::yard::DistanceToPolyline({p.x, 0, p.z}, guide->way()), 0.05f);
        const float d = glm::length(Vec3(p.x - at.x, 0, p.z - at.z));
        EXPECT_GT(d, lastDistance);  // each further on, the first a few metres ahead
        lastDistance = d;
        const float alpha = m->GetComponent<MeshRenderer>()->sharedMaterial()->color.a;
        EXPECT_LT(alpha, lastAlpha);
        lastAlpha = alpha;
    }
    EXPECT_GT(glm::length(Vec3(marks[0]->transform.position().x - at.x, 0, marks[0]->transform.position().z - at.z)), 2.5f);
    // Each points along its own stretch of the way, on both sides of a corner.
    const std::vector<Vec3>& way = guide->way();
    std::set<size_t> stretches;
    for (GameObject* m : marks) {
        const Vec3 p = m->transform.position();
        // Finds the nearest stretch by measuring to each pair of neighbouring points as a line of
        // its own. A way of three points has stretches 0 and 1.
        size_t on = 0;
        float nearest = 1e9f;
        for (size_t i = 0; i + 1 < way.size(); ++i)
            if (float d = content::yard::DistanceToPolyline({p.x, 0, p.z}, {way[i], way[i + 1]}); d < nearest) nearest = d, on = i;
        const Vec3 along = glm::normalize(way[on + 1] - way[on]), facing = m->transform.forward();
        // A dot product of 0.999 allows about 2.5 degrees of error, so a mark still turned to the
        // stretch before a corner fails.
        EXPECT_GT(glm::dot(glm::normalize(Vec3(facing.x, 0, facing.z)), along), 0.999f) << "stretch " << on;
        stretches.insert(on);
    }
    // Makes sure the marks really went round a corner; on a single stretch the heading check would
    // prove much less.
    EXPECT_GE(stretches.size(), 2u);
    body->isKinematic = true;  // parked in a bay
    Frames(1);
    EXPECT_TRUE(Shown(*guide).empty());
}

TEST_F(MissionTest, ARevivedCarIsSetBackOnItsRouteFacingAlongIt) {
    StartMission(1, 1);
    Frames(5);
    auto* guide = FindObjectOfType<RouteGuide>();
    // The test uses the first two points of the way, so a shorter one must stop it here.
    ASSERT_TRUE(guide && guide->way().size() >= 2);
    // Wrecked part-way along the first leg, turned across the road.
    const std::vector<Vec3>& way = guide->way();
    // On a 50 m stretch this is the 40 m point, which leaves more road behind the wreck than ahead
    // of it.
    const Vec3 wreck = way[0] + (way[1] - way[0]) * 0.8f;
    car->transform.SetPosition({wreck.x, 1.2f, wreck.z});
    car->transform.SetRotation(AngleAxis(77.0f, {0, 1, 0}));
    body->isKinematic = true;
    hud->crashPopUp->GetComponent<CrashPopUP>()->RestartGame();
    const Vec3 p = car->transform.position();
    EXPECT_LT(content::yard::DistanceToPolyline({p.x, 0, p.z}, way), 0.05f);
    // Ten metres from the wreck, measured flat. With the check above, the car is both moved and on
    // the line.
    EXPECT_NEAR(glm::length(Vec3(p.x - wreck.x, 0, p.z - wreck.z)), 10.0f, 0.5f);
    const Vec3 along = glm::normalize(way[1] - way[0]);
    // 0.99 is within about 8 degrees, so the 77 degree turn given above must have been replaced.
    EXPECT_GT(glm::dot(car->transform.forward(), along), 0.99f);
    // The body was frozen by the wreck; unless the revive frees it, the car could not be driven
    // on.
    EXPECT_FALSE(body->isKinematic);
}

// The delivery is repeated at three headings, because a customer placed by a fixed world offset
// could stand clear of the car at one heading and inside it at another.
TEST_F(MissionTest, TheCustomerWaitsBesideTheDeliveredCarNotInIt) {
    StartMission(1, 1);
    GameObject* pad = currentLevel->FinalDestinationPanel.get();
    ASSERT_NE(pad, nullptr);
    // The pad is normally off until the tasks are done, so it is switched on by hand.
    pad->SetActive(true);
    Transform* spot = pad->transform.Find("Destination");
    ASSERT_NE(spot, nullptr);
    for (float yaw : {0.0f, 90.0f, 215.0f}) {
        car->transform.SetPosition(pad->transform.position() + Vec3(0, 1.2f, 0));
        car->transform.SetRotation(AngleAxis(yaw, {0, 1, 0}));
        // Each pass starts with a movable body, whatever the delivery before it did.
        body->isKinematic = false;
        // Calls the handler directly, so the result does not depend on a physics step noticing the
        // overlap.
        player->OnTriggerEnter(*spot->gameObject().GetComponent<BoxCollider>());
        Transform* customer = pad->transform.Find("Customer");
        ASSERT_NE(customer, nullptr);
        // In the car's own space x runs across it and z along it, so the same limits serve every
        // yaw. A customer two metres out on the driver's side reads x = -2 at 0 and at 215 degrees
        // alike.
        const Vec3 local = car->transform.InverseTransformPoint(customer->position());
        EXPECT_LT(local.x, -1.5f) << yaw;  // on the driver's side, clear of the body
        EXPECT_LT(std::fabs(local.z), 1.5f) << yaw;  // by the door, not off the bumpers
    }
}

TEST_F(MissionTest, TheMapSwitchHidesTheMinimapAndIsRemembered) {
    StartMission(1, 1);
    Frames(2);
    auto* map = FindObjectOfType<Minimap>();
    // Every later check goes through the frame, so a map without one ends the test here.
    ASSERT_TRUE(map && map->frame);
    EXPECT_TRUE(map->frame->activeSelf());  // on by default
    hud->controlSettings->SetActive(true);  // the gear button opens it
    Transform* sw = hud->controlSettings->transform.Find("MapSwitch");
    ASSERT_NE(sw, nullptr);
    ASSERT_TRUE(UIEventSystem::Click(sw->gameObject()));
    // The frame is given one update to follow the new setting before it is checked.
    Frames(1);
    EXPECT_FALSE(map->frame->activeSelf());
    EXPECT_FALSE(Minimap::Shown());
    EXPECT_EQ(sw->Find("Label")->gameObject().GetComponent<Text>()->text, "Map: Off");
    // A second click must undo the first, which also leaves the stored setting on again.
    ASSERT_TRUE(UIEventSystem::Click(sw->gameObject()));
    Frames(1);
    EXPECT_TRUE(map->frame->activeSelf());
    EXPECT_TRUE(Minimap::Shown());
}
