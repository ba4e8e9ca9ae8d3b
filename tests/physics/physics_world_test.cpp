#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

// Records every physics callback its object receives, naming the collider passed in.
struct Probe : Component {
    WW_COMPONENT(Probe)
    std::vector<std::string> log;
    std::vector<Collision> hits;
    void OnTriggerEnter(Collider& c) override { log.push_back("enter " + c.gameObject().name); }
    void OnTriggerExit(Collider& c) override { log.push_back("exit " + c.gameObject().name); }
    void OnCollisionEnter(const Collision& c) override {
        log.push_back("hit " + c.gameObject().name);
        hits.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override { hits.push_back(c); }
    int Count(const std::string& s) const { return int(std::count(log.begin(), log.end(), s)); }
};

GameObject* Box(const std::string& name, Vec3 pos, Vec3 size, bool trigger = false, GameObject* parent = nullptr) {
    GameObject* o = CreateObject(name, parent);
    o->transform.SetLocalPosition(pos);
    auto* b = o->AddComponent<BoxCollider>();
    b->size = size;
    b->isTrigger = trigger;
    return o;
}

GameObject* Ground() { return Box("Ground", {0, -0.5f, 0}, {200, 1, 200}); }

// A body with its collider on a child object, so callbacks must reach the body's object.
GameObject* Crate(const std::string& name, Vec3 pos, bool kinematic = false) {
    GameObject* o = CreateObject(name);
    o->transform.SetLocalPosition(pos);
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass = 10;
    rb->isKinematic = kinematic;
    Box(name + "Shell", {0, 0, 0}, {1, 1, 1}, false, o);
    return o;
}

void Frames(Engine& e, int frames) {
    for (int i = 0; i < frames; ++i) e.Frame();
}

}  // namespace

TEST(PhysicsWorld, BodyFallsRestsOnGroundAndCodeMovesItBothWays) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    Ground();
    GameObject* crate = Crate("Crate", {0, 3, 0});
    auto* rb = crate->GetComponent<Rigidbody>();
    Frames(e, 120);
    EXPECT_NEAR(crate->transform.position().y, 0.5f, 0.03f);
    EXPECT_NEAR(glm::length(rb->velocity()), 0.0f, 0.05f);

    crate->transform.SetPosition({5, 4, 0});  // a teleport by code
    e.Frame();
    EXPECT_NEAR(crate->transform.position().x, 5.0f, 1e-3f);
    EXPECT_GT(crate->transform.position().y, 3.5f);

    rb->isKinematic = true;  // kinematic: stays where code puts it
    crate->transform.SetPosition({5, 4, 0});
    Frames(e, 30);
    EXPECT_FLOAT_EQ(crate->transform.position().y, 4.0f);
    rb->isKinematic = false;
    Frames(e, 90);
    EXPECT_NEAR(crate->transform.position().y, 0.5f, 0.03f);
}

TEST(PhysicsWorld, ForcesImpulsesAndCenterOfMass) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* crate = Crate("Crate", {0, 10, 0});
    auto* rb = crate->GetComponent<Rigidbody>();
    rb->useGravity = false;
    rb->angularDrag = 0;
    e.Frame();
    rb->AddForce({0, 0, 10}, ForceMode::Impulse);  // 10 N·s on 10 kg
    e.Frame();
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-4f);
    // A push off the centre spins the body.
    rb->AddForceAtPosition({10, 0, 0}, rb->worldCenterOfMass() + Vec3(0, 0, 1), ForceMode::Impulse);
    e.Frame();
    EXPECT_GT(std::fabs(rb->angularVelocity().y), 0.1f);
    rb->SetAngularVelocity({0, 0, 0});
    rb->SetCenterOfMass({0, -0.4f, 0});
    e.Frame();
    EXPECT_NEAR(rb->worldCenterOfMass().y - crate->transform.position().y, -0.4f, 1e-4f);
}

TEST(PhysicsWorld, TriggerEnterAndExitReachBothSidesIncludingTeleportOut) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* ring = Box("Ring", {0, 1, 10}, {4, 2, 2}, true);
    auto* ringProbe = ring->AddComponent<Probe>();
    GameObject* car = Crate("Car", {0, 1, 0});
    auto* carProbe = car->AddComponent<Probe>();
    auto* rb = car->GetComponent<Rigidbody>();
    rb->useGravity = false;
    Frames(e, 5);
    EXPECT_TRUE(carProbe->log.empty());

    rb->SetVelocity({0, 0, 8});
    Frames(e, 90);  // through the ring and out the far side
    EXPECT_EQ(carProbe->log, (std::vector<std::string>{"enter Ring", "exit Ring"}));
    EXPECT_EQ(ringProbe->log, (std::vector<std::string>{"enter CarShell", "exit CarShell"}));

    // Teleported into the ring, then teleported out.
    rb->SetVelocity({0, 0, 0});
    car->transform.SetPosition({0, 1, 10});
    Frames(e, 3);
    car->transform.SetPosition({0, 1, -20});
    Frames(e, 3);
    EXPECT_EQ(carProbe->Count("enter Ring"), 2);
    EXPECT_EQ(carProbe->Count("exit Ring"), 2);
}

TEST(PhysicsWorld, OneEnterPerBodyAndTriggersCarriedByABody) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* ring = Box("Ring", {0, 1, 6}, {4, 3, 1}, true);
    auto* ringProbe = ring->AddComponent<Probe>();
    GameObject* wall = Box("Wall", {0, 1, 11}, {8, 3, 1});
    auto* wallProbe = wall->AddComponent<Probe>();
    GameObject* car = Crate("Car", {0, 1, 0});
    Box("Cabin", {0, 0.7f, 0}, {0.8f, 0.4f, 0.8f}, false, car);  // a second collider on the body
    Box("Sensor", {3, 0, 2}, {1, 1, 2}, true, car);              // beside the ring, ahead of the car
    auto* probe = car->AddComponent<Probe>();
    auto* rb = car->GetComponent<Rigidbody>();
    rb->useGravity = false;
    e.Frame();
    rb->SetVelocity({0, 0, 6});
    Frames(e, 90);  // the body passes the ring; only the sensor reaches the wall
    ASSERT_NEAR(car->transform.position().z, 9.0f, 0.2f);
    EXPECT_EQ(probe->Count("enter Ring"), 1);
    EXPECT_EQ(probe->Count("exit Ring"), 1);
    EXPECT_EQ(probe->Count("enter Wall"), 1);
    EXPECT_EQ(probe->Count("hit Wall"), 0);
    EXPECT_EQ(ringProbe->log.size(), 2u);
    EXPECT_EQ(wallProbe->log, (std::vector<std::string>{"enter Sensor"}));

    // A collider leaving the body mid-drive: queries and steps go on with the rest of it.
    rb->SetVelocity({0, 0, 0});
    car->transform.Find("Cabin")->gameObject().SetActive(false);
    RaycastHit hit;
    Vec3 at = car->transform.position();
    EXPECT_FALSE(Physics::Raycast(at + Vec3(5, 0.7f, 0), {-1, 0, 0}, 10, hit, LayerBit(0)) &&
                 hit.collider->gameObject().name == "Cabin");
    ASSERT_TRUE(Physics::Raycast(at + Vec3(5, 0, 0), {-1, 0, 0}, 10, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "CarShell");
    Frames(e, 5);
}

TEST(PhysicsWorld, RemovingOrDeactivatingATriggerGivesNoExit) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    Ground();
    GameObject* car = Crate("Car", {0, 0.5f, 0});
    auto* probe = car->AddComponent<Probe>();
    GameObject* a = Box("DestroyedRing", {0, 1, 0}, {3, 3, 3}, true);
    GameObject* b = Box("HiddenRing", {0, 1, 0}, {3, 3, 3}, true);
    Frames(e, 3);
    EXPECT_EQ(probe->Count("enter DestroyedRing"), 1);
    EXPECT_EQ(probe->Count("enter HiddenRing"), 1);
    Destroy(a);
    b->SetActive(false);
    Frames(e, 10);
    EXPECT_EQ(probe->Count("exit DestroyedRing"), 0);
    EXPECT_EQ(probe->Count("exit HiddenRing"), 0);
    // Showing the trigger again with the car still inside is a fresh entry.
    b->SetActive(true);
    Frames(e, 3);
    EXPECT_EQ(probe->Count("enter HiddenRing"), 2);
}

TEST(PhysicsWorld, KinematicBodyMovedByItsTransformFiresTriggers) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* bay = Box("Bay", {0, 0, 5}, {2, 2, 2}, true);
    auto* bayProbe = bay->AddComponent<Probe>();
    GameObject* car = Crate("Parked", {0, 0, 0}, true);
    auto* probe = car->AddComponent<Probe>();
    for (int i = 0; i < 60; ++i) {
        car->transform.SetLocalPosition(car->transform.localPosition() * Vec3(1, 1, 0) + Vec3(0, 0, 0.2f * float(i)));  // walks through z = 4..6
        e.Frame();
    }
    EXPECT_EQ(probe->log, (std::vector<std::string>{"enter Bay", "exit Bay"}));
    EXPECT_EQ(bayProbe->log, (std::vector<std::string>{"enter ParkedShell", "exit ParkedShell"}));
    // A static collider alone in a static trigger stays silent.
    Box("Post", {0, 0, 5}, {0.5f, 0.5f, 0.5f});
    Frames(e, 5);
    EXPECT_EQ(bayProbe->log.size(), 2u);
}

namespace {
// How far apart two boxes are along their worst separating axis (negative: overlapping), from
// their corners projected on the 15 candidate axes; byEdges: only an edge crossing separates them.
float BoxGap(Vec3 pa, Quat ra, Vec3 ha, Vec3 pb, Quat rb, Vec3 hb, bool* byEdges) {
    auto corners = [](Vec3 p, Quat r, Vec3 h) {
        std::vector<Vec3> c;
        for (int i = 0; i < 8; ++i) c.push_back(p + r * (h * Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1)));
        return c;
    };
    const auto ca = corners(pa, ra, ha), cb = corners(pb, rb, hb);
    std::vector<Vec3> axes;
    for (int i = 0; i < 3; ++i) axes.push_back(ra * Vec3(i == 0, i == 1, i == 2));
    for (int i = 0; i < 3; ++i) axes.push_back(rb * Vec3(i == 0, i == 1, i == 2));
    for (int i = 0; i < 3; ++i)
        for (int j = 3; j < 6; ++j)
            if (Vec3 x = glm::cross(axes[size_t(i)], axes[size_t(j)]); glm::length(x) > 1e-3f)
                axes.push_back(glm::normalize(x));
    float faces = -1e9f, edges = -1e9f;
    for (size_t k = 0; k < axes.size(); ++k) {
        float a0 = 1e9f, a1 = -1e9f, b0 = 1e9f, b1 = -1e9f;
        for (const Vec3& c : ca) a0 = std::min(a0, glm::dot(c, axes[k])), a1 = std::max(a1, glm::dot(c, axes[k]));
        for (const Vec3& c : cb) b0 = std::min(b0, glm::dot(c, axes[k])), b1 = std::max(b1, glm::dot(c, axes[k]));
        float& worst = k < 6 ? faces : edges;
        worst = std::max(worst, std::max(b0 - a1, a0 - b1));
    }
    *byEdges = faces < 0 && edges > 0;
    return std::max(faces, edges);
}
}  // namespace

TEST(PhysicsWorld, ABodysTriggerBoxEntersAnotherBoxExactlyWhenTheyOverlap) {
    Engine e;
    e.SetFrameTime(0.02);  // one step a frame
    e.AddService(std::make_unique<PhysicsWorld>());
    const Vec3 postSize{2, 1, 3}, zoneSize{1, 2, 0.5f};
    GameObject* post = Box("Post", {0, 0, 0}, postSize);
    GameObject* car = CreateObject("Car");
    car->AddComponent<Rigidbody>()->isKinematic = true;
    Box("Zone", {0, 0, 0}, zoneSize, true, car);
    auto* probe = car->AddComponent<Probe>();
    car->transform.SetPosition({50, 0, 0});
    e.Frame();
    // Turned boxes a hand's width either side of touching, each pose checked on its own: entered
    // if they overlap, then out again.
    uint32_t seed = 12345;
    auto next = [&] { return float((seed = seed * 1664525u + 1013904223u) >> 8 & 0xffff) / 65535.0f; };
    int overlapping = 0, apart = 0, apartByEdges = 0;
    for (int n = 0; n < 5000 && (overlapping < 12 || apart < 12 || apartByEdges < 3); ++n) {
        const Quat rp = EulerToQuat({next() * 360, next() * 360, next() * 360});
        const Quat rz = EulerToQuat({next() * 360, next() * 360, next() * 360});
        const Vec3 at = glm::normalize(Vec3(next() - 0.5f, next() - 0.5f, next() - 0.5f)) * (1.0f + next() * 1.5f);
        bool byEdges = false;
        const float gap = BoxGap({0, 0, 0}, rp, postSize * 0.5f, at, rz, zoneSize * 0.5f, &byEdges);
        if (std::fabs(gap) < 0.02f || (gap < 0 && overlapping >= 12) || (gap > 0 && !byEdges && apart >= 12))
            continue;
        post->transform.SetRotation(rp);
        car->transform.SetRotation(rz);
        car->transform.SetPosition(at);
        probe->log.clear();
        e.Frame();
        car->transform.SetPosition({50, 0, 0});
        e.Frame();
        SCOPED_TRACE("case " + std::to_string(n) + " gap " + std::to_string(gap));
        if (gap < 0) {
            EXPECT_EQ(probe->log, (std::vector<std::string>{"enter Post", "exit Post"}));
            ++overlapping;
        } else {
            EXPECT_TRUE(probe->log.empty());
            ++apart;
            apartByEdges += byEdges;
        }
    }
    EXPECT_GE(overlapping, 12);
    EXPECT_GE(apartByEdges, 3);  // the edge crossings tell these apart, no face does
}

TEST(PhysicsWorld, WheelRaysFindWhatASingleRayFindsEvenWhereGroundsTie) {
    Engine e;
    e.SetFrameTime(0.02);
    e.AddService(std::make_unique<PhysicsWorld>());
    // Overlapping slabs turned about the vertical, all with their tops at exactly y = 0: a ray
    // down meets several at the same distance, and which one it names depends on the order the
    // candidates are visited.
    for (int i = 0; i < 9; ++i) {
        GameObject* slab = Box("Slab" + std::to_string(i), {float(i) * 0.6f - 2.4f, -0.05f, float(i % 3) * 0.3f},
                               {2.0f, 0.1f, 4.0f});
        slab->transform.SetRotation(AngleAxis(float(i) * 20.0f, {0, 1, 0}));
    }
    GameObject* car = CreateObject("Car");
    car->AddComponent<Rigidbody>()->isKinematic = true;
    std::vector<WheelCollider*> wheels;
    for (Vec3 at : {Vec3(0.8f, 0.5f, 1.3f), Vec3(-0.8f, 0.5f, 1.3f), Vec3(0.8f, 0.5f, -1.3f), Vec3(-0.8f, 0.5f, -1.3f)}) {
        GameObject* o = CreateObject("Wheel", car);
        o->transform.SetLocalPosition(at);
        wheels.push_back(o->AddComponent<WheelCollider>());
    }
    for (int step = 0; step < 160; ++step) {
        if (step == 40) {  // a body's box (in the other tree) joins later, level with the slabs
            GameObject* lift = Crate("Lift", {0.3f, -0.5f, 1.5f}, true);
            lift->transform.SetLocalScale({1.5f, 1, 1.5f});
        }
        car->transform.SetPosition({-2.0f + 0.025f * float(step), 0, 0.3f});
        car->transform.SetRotation(AngleAxis(10.0f * std::sin(0.1f * float(step)), {0, 1, 0}));
        // Asked before the step: the step itself reorders the trees after the wheels have cast.
        std::vector<std::optional<RaycastHit>> singles;
        for (WheelCollider* w : wheels) {
            const Transform& t = w->transform();
            RaycastHit single;
            const bool found = Physics::Raycast(t.position() + t.rotation() * w->center, -(t.rotation() * Vec3(0, 1, 0)),
                                                w->suspensionDistance + w->radius, single);
            singles.push_back(found ? std::optional(single) : std::nullopt);
        }
        e.Frame();
        for (size_t i = 0; i < wheels.size(); ++i) {
            WheelHit hit;
            ASSERT_EQ(wheels[i]->GetGroundHit(hit), singles[i].has_value()) << "step " << step;
            if (!singles[i]) continue;
            EXPECT_EQ(hit.collider, singles[i]->collider) << "step " << step << ": " << hit.collider->gameObject().name
                                                          << " vs " << singles[i]->collider->gameObject().name;
            EXPECT_NEAR(glm::distance(hit.point, singles[i]->point), 0.0f, 1e-5f);
        }
    }
}

TEST(PhysicsWorld, CollisionEnterThenStayWithContactsAndRelativeVelocity) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* ground = Ground();
    auto* groundProbe = ground->AddComponent<Probe>();
    GameObject* crate = Crate("Crate", {0, 2, 0});
    auto* probe = crate->AddComponent<Probe>();
    Frames(e, 60);
    ASSERT_EQ(probe->Count("hit Ground"), 1);
    ASSERT_GE(probe->hits.size(), 10u);  // enter once, then stays
    const Collision& first = probe->hits.front();
    EXPECT_EQ(first.collider->gameObject().name, "Ground");
    EXPECT_EQ(first.rigidbody, nullptr);
    ASSERT_GT(first.contactCount(), 0);
    EXPECT_NEAR(first.contacts[0].normal.y, 1.0f, 1e-3f);  // from the ground towards the crate
    EXPECT_NEAR(first.contacts[0].point.y, 0.0f, 0.05f);
    EXPECT_GT(first.relativeVelocity.y, 3.0f);  // the ground rising at the falling crate
    // The ground's side of the same contact names the body's object.
    ASSERT_EQ(groundProbe->Count("hit Crate"), 1);
    EXPECT_EQ(groundProbe->hits.front().rigidbody, crate->GetComponent<Rigidbody>());
    EXPECT_NEAR(groundProbe->hits.front().contacts[0].normal.y, -1.0f, 1e-3f);
}

TEST(PhysicsWorld, QueriesBetweenStepsFindEachBodyWhereTheStepLeftIt) {
    Engine e;
    e.SetFrameTime(0.02);
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* thrown = Crate("Thrown", {0, 0, 0});
    auto* rb = thrown->GetComponent<Rigidbody>();
    rb->useGravity = false;
    GameObject* pushed = Crate("Pushed", {0, 0, 20}, true);
    GameObject* carried = Crate("Carried", {0, 0, 40}, true);
    e.Frame();
    rb->SetVelocity({15, 0, 0});  // 0.3 m a step, well past the broadphase's slack
    for (int i = 0; i < 20; ++i) {
        pushed->GetComponent<Rigidbody>()->MovePosition({0.3f * float(i + 1), 0, 20});
        carried->transform.SetPosition({0.3f * float(i + 1), 0, 40});
        e.Frame();
        for (GameObject* o : {thrown, pushed, carried}) {
            const Vec3 at = o->transform.position();
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(at + Vec3(0, 5, 0), {0, -1, 0}, 10, hit)) << o->name << " step " << i;
            EXPECT_EQ(hit.collider->gameObject().name, o->name + "Shell");
            EXPECT_NEAR(hit.point.y, at.y + 0.5f, 1e-3f);
        }
    }
    EXPECT_GT(thrown->transform.position().x, 5.0f);
}

TEST(PhysicsWorld, RaysAndSweepsHonourLayerMaskAndNameTheChildCollider) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    wall->layer = 8;
    GameObject* car = Crate("Car", {0, 0, 10}, true);
    car->GetComponent<Rigidbody>()->useGravity = false;
    Box("Roof", {0, 1, 0}, {1, 0.2f, 1}, false, car)->layer = 9;
    Box("Ring", {0, 0, 2}, {3, 3, 0.2f}, true);  // triggers are skipped by default

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.collider->gameObject().name, "Wall");
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit, ~LayerBit(8)));
    EXPECT_EQ(hit.collider->gameObject().name, "CarShell");
    EXPECT_EQ(hit.rigidbody(), car->GetComponent<Rigidbody>());
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100, hit, LayerBit(9)));
    EXPECT_EQ(hit.collider->gameObject().name, "Roof");
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 4, hit));  // too short
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit, LayerBit(3)));
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, hit, kAllLayers, QueryTriggers::Collide));
    EXPECT_EQ(hit.collider->gameObject().name, "Ring");

    // A sweep passes a body over only when none of its colliders is on the mask's layers.
    ASSERT_TRUE(Physics::SphereCast({0, 1, 0}, 0.1f, {0, 0, 1}, 100, hit, LayerBit(9)));
    EXPECT_EQ(hit.collider->gameObject().name, "Roof");
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.1f, {0, 0, 1}, 100, hit, ~LayerBit(8)));
    EXPECT_EQ(hit.collider->gameObject().name, "CarShell");
    EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.1f, {0, 0, 1}, 100, hit, LayerBit(3)));
}

TEST(PhysicsWorld, ShapesEditedAfterCreationAndStaticMesh) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* floor = CreateObject("Floor");
    floor->AddComponent<MeshCollider>()->SetMesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
                                                 {0, 2, 1, 0, 3, 2});
    GameObject* ball = CreateObject("Ball");
    ball->transform.SetLocalPosition({0, 3, 0});
    ball->AddComponent<Rigidbody>();
    ball->AddComponent<SphereCollider>()->radius = 0.25f;  // set after the component woke
    Frames(e, 120);
    EXPECT_NEAR(ball->transform.position().y, 0.25f, 0.03f);
    ball->GetComponent<SphereCollider>()->radius = 1.0f;
    Frames(e, 60);
    EXPECT_NEAR(ball->transform.position().y, 1.0f, 0.05f);
}

TEST(PhysicsWorld, SameInputsGiveTheSameTrajectory) {
    auto run = [] {
        Engine e;
        e.AddService(std::make_unique<PhysicsWorld>());
        Ground();
        std::vector<GameObject*> crates;
        for (int i = 0; i < 6; ++i) {
            crates.push_back(Crate("C" + std::to_string(i), {0.3f * float(i), 1.0f + 1.2f * float(i), 0.2f * float(i)}));
            crates.back()->transform.SetLocalRotation(AngleAxis(17.0f * float(i), {1, 1, 0}));
        }
        std::vector<float> trace;
        for (int f = 0; f < 180; ++f) {
            if (f % 20 == 0) crates[0]->GetComponent<Rigidbody>()->AddForce({300, 0, 50});
            e.Frame();
            for (GameObject* c : crates) {
                Vec3 p = c->transform.position();
                trace.insert(trace.end(), {p.x, p.y, p.z, c->transform.localRotation().w});
            }
        }
        return trace;
    };
    std::vector<float> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
}

// A quiet step re-registers nothing, even with static colliders and triggers under moving
// parents; a reparenting is still noticed on the next step.
TEST(PhysicsWorld, QuietStepsSkipRegistrationAndReparentingIsNoticed) {
    Engine e;
    e.AddService(std::make_unique<PhysicsWorld>());
    Ground();
    GameObject* carrier = CreateObject("Carrier");  // moved by code every frame, no body
    for (int i = 0; i < 6; ++i) Box("Post" + std::to_string(i), {float(i) * 3, 1, 5}, {1, 2, 1}, i % 2 == 1, carrier);
    GameObject* crate = Crate("Crate", {0, 0.5f, -5});
    GameObject* loose = Box("Loose", {0, 0.5f, -8}, {1, 1, 1});
    Frames(e, 5);
    PhysicsWorld& w = *e.FindService<PhysicsWorld>();
    const uint64_t settled = w.flushCount();
    for (int f = 0; f < 30; ++f) {
        carrier->transform.SetLocalPosition(carrier->transform.localPosition() * Vec3(0, 1, 1) + Vec3(0.01f * float(f), 0, 0));
        e.Frame();
    }
    EXPECT_EQ(w.flushCount(), settled);

    // Joined to the crate, the loose box becomes part of its body and rides along.
    loose->transform.SetParent(&crate->transform);
    e.Frame();
    EXPECT_EQ(loose->GetComponent<BoxCollider>()->attachedRigidbody(), crate->GetComponent<Rigidbody>());
    crate->GetComponent<Rigidbody>()->AddForce({0, 0, 2000}, ForceMode::Impulse);
    Frames(e, 10);
    EXPECT_GT(loose->transform.position().z, -7.0f);
}

// A collider with no body follows every edit up its chain at the next step, also after a long
// run of quiet steps and when an edit is undone; rays find it where its transform now puts it.
TEST(PhysicsWorld, StaticCollidersFollowEveryEditUpTheirChain) {
    Engine e;
    auto& w = *e.AddService(std::make_unique<PhysicsWorld>());
    GameObject* grand = CreateObject("Grand");
    GameObject* parent = CreateObject("Parent", grand);
    GameObject* post = Box("Post", {2, 0, 0}, {1, 1, 1}, false, parent);
    GameObject* gate = Box("Gate", {-2, 0, 0}, {1, 1, 1}, true, parent);
    GameObject* elsewhere = CreateObject("Elsewhere");
    elsewhere->transform.SetLocalPosition({0, 0, 20});
    // Straight down onto the collider's centre: it is hit on its top face.
    auto top = [&](GameObject* o) {
        RaycastHit hit;
        const Vec3 at = o->transform.position();
        const bool found = w.Raycast(at + Vec3(0, 10, 0), {0, -1, 0}, 20, hit, kAllLayers, QueryTriggers::Collide);
        return found && hit.collider->gameObject().name == o->name ? hit.point.y - at.y : -1.0f;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"none", [] {}},
        {"grandparent moved", [&] { grand->transform.SetLocalPosition({7, 1, -3}); }},
        {"parent turned", [&] { parent->transform.SetLocalRotation(AngleAxis(90, {0, 1, 0})); }},
        {"grandparent scaled", [&] { grand->transform.SetLocalScale({1, 3, 1}); }},
        {"collider moved", [&] { post->transform.SetLocalPosition(post->transform.localPosition() * Vec3(0, 1, 1) + Vec3(4, 0, 0)); }},
        {"moved and moved back", [&] {
             grand->transform.SetLocalPosition(grand->transform.localPosition() + Vec3(5, 0, 0));
             e.Frame();
             e.Frame();
             grand->transform.SetLocalPosition(grand->transform.localPosition() - Vec3(5, 0, 0));
         }},
        {"reparented", [&] { parent->transform.SetParent(&elsewhere->transform, false); }},
        {"new parent moved", [&] { elsewhere->transform.SetLocalPosition(elsewhere->transform.localPosition() * Vec3(0, 1, 1) + Vec3(-9, 0, 0)); }},
    };
    float height = 0.5f;
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        edit();
        if (grand->transform.localScale().y == 3 && parent->transform.parent() == &grand->transform) height = 1.5f;
        if (parent->transform.parent() == &elsewhere->transform) height = 0.5f;
        Frames(e, 3);
        EXPECT_NEAR(top(post), height, 1e-3f);
        EXPECT_NEAR(top(gate), height, 1e-3f);
        Frames(e, 30);  // quiet steps change nothing
        EXPECT_NEAR(top(post), height, 1e-3f);
    }
}

// The world is installed with the other services at start-up; bodies and colliders in an engine
// without one say so, once per kind, and no world appears behind their back.
TEST(PhysicsWorld, AMissingWorldIsReportedNotCreated) {
    Engine e;
    log::Capture cap;
    for (int i = 0; i < 2; ++i) {
        GameObject* obj = CreateObject("Crate" + std::to_string(i));
        obj->AddComponent<BoxCollider>();
        obj->AddComponent<Rigidbody>();
    }
    e.Frame();
    EXPECT_EQ(e.FindService<PhysicsWorld>(), nullptr);
    EXPECT_EQ(cap.Count("no PhysicsWorld is installed"), 2) << "one line for colliders, one for bodies";
}
