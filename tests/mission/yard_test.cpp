// The yard as the wheels and the chase camera meet it: each ground kind is its own tagged
// surface, and the camera never ends up inside anything solid while a level is driven.
#include <cmath>

#include "app/autopilot.h"
#include "content/cars/surfaces.h"
#include "engine/render/components.h"
#include "mission_fixture.h"

using namespace engine;

namespace {

// Whether `p` comes within `margin` of the box (or lies inside it).
bool Within(const BoxCollider& box, const Vec3& p, float margin) {
    const Vec3 local = box.transform().InverseTransformPoint(p) - box.center;
    const Vec3 half = box.size * 0.5f;
    const Vec3 outside = glm::max(glm::abs(local) - half, Vec3(0));
    return glm::length(outside) < margin;
}

}  // namespace

TEST_F(MissionTest, EachGroundKindIsItsOwnTaggedSurface) {
    StartMission(1, 1);
    struct Case {
        Vec3 at;
        const char* tag;
    };
    namespace s = content::surfaces;
    for (const Case& c : {Case{{10, 0, -50}, s::kAsphalt}, Case{{0, 0, 30}, s::kAsphalt}, Case{{-40, 0, 20}, s::kConcrete},
                          Case{{-60, 0, -43}, s::kGravel}, Case{{30, 0, 43}, s::kGravel}, Case{{0, 0, 67}, s::kGrass},
                          Case{{-52, 0, -10}, s::kGrass}}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(c.at + Vec3(0, 3, 0), {0, -1, 0}, 5, hit)) << c.tag;
        EXPECT_EQ(hit.collider->gameObject().tag, c.tag) << c.at.x << ", " << c.at.z;
    }
}

TEST_F(MissionTest, ChaseCameraStaysOutOfEverySolidWhileALevelIsDriven) {
    StartMission(3, 9);
    ASSERT_TRUE(camera && car);
    std::vector<BoxCollider*> solids;
    for (BoxCollider* b : FindObjectsOfType<BoxCollider>())
        if (!b->isTrigger && !b->attachedRigidbody()) solids.push_back(b);
    ASSERT_GT(solids.size(), 20u);
    wrenchway::AutopilotOptions o;
    o.missions = {{3, 9}};
    auto& bot = wrenchway::StartAutopilot(eng, o);
    const float lens = camera->GetComponent<Camera>()->nearClipPlane;
    int frames = 0, chased = 0;
    for (; frames < 60 * 400 && !bot.done(); ++frames) {
        eng.Frame();
        if (camera->isAnimate || camera->isEndingPoint || camera->Switch != 0) continue;  // set pieces
        ++chased;
        const Vec3 p = camera->transform().position();
        for (BoxCollider* b : solids)
            if (b->gameObject().activeInHierarchy() && Within(*b, p, lens)) {
                const Vec3 c = car->transform.position();
                ADD_FAILURE() << "camera inside " << b->gameObject().name << " of "
                              << (b->transform().parent() ? b->transform().parent()->gameObject().name : "-") << " at frame "
                              << frames << ", camera " << p.x << ", " << p.y << ", " << p.z << ", car " << c.x << ", " << c.y
                              << ", " << c.z;
                return;
            }
    }
    EXPECT_TRUE(bot.done());
    EXPECT_GT(chased, 60 * 20);
}
