// One physics step of a car in a yard (about 300 static colliders, 10 moving bodies), and the
// same scene on plain Bullet with its own raycast vehicle, side by side.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "app/services_setup.h"
#include "content/cars/car_builder.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "game/driving/vehicle_control.h"

using namespace engine;
using namespace game;

namespace {

// Does nothing; it only lengthens a parent's component list.
struct Busy : Component {
    WW_COMPONENT(Busy)
};

// Builds the test scene through the engine's own objects and runs it for 100 frames of 0.02 s, two
// simulated seconds, before a benchmark uses it. PlainBulletYard repeats the layout, so a change
// to positions, sizes or the random sequence here has to be made there too.
struct Yard {
    Engine e;
    GameObject* car = nullptr;
    VehicleControl* vc = nullptr;
    std::vector<Rigidbody*> crates;
    PhysicsWorld* world = nullptr;

    // busyParents: each prop sits under a parent object carrying a dozen other components, as
    // props under the level's set-up objects do.
    explicit Yard(bool busyParents = false) {
        wrenchway::InstallCoreServices(e);
        e.SetFrameTime(0.02);
        content::BuildFlatGround();
        // Walls, posts and props on a grid around a clear driving lane along x = 0.
        uint32_t seed = 7;
        // The shift binds tighter than the mask, so this yields 16 bits of the new seed, 0 to
        // 65535. The fixed start value gives the same yard in every run.
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8 & 0xffff; };
        int statics = 0;
        // 18 usable columns of 17 rows give 306 places; the cap of 299 leaves the last column with
        // 10 props.
        for (int gx = -10; gx < 10 && statics < 299; ++gx)
            for (int gz = 0; gz < 17 && statics < 299; ++gz) {
                // Leaves out the columns at x = -4 and x = 4, so the nearest prop centres are at x
                // = -12 and x = 12 and the car at x = -6 starts in the gap.
                if (gx == 0 || gx == -1) continue;
                GameObject* parent = nullptr;
                if (busyParents) {
                    parent = CreateObject("Shelf");
                    for (int k = 0; k < 12; ++k) parent->AddComponent<Busy>();
                }
                GameObject* o = CreateObject("Prop", parent);
                o->transform.SetLocalPosition({float(gx) * 8.0f + 4.0f, 1.0f, float(gz) * 8.0f});
                o->transform.SetLocalRotation(AngleAxis(float(next() % 90), {0, 1, 0}));
                // Braces evaluate left to right, so each prop draws angle, width and depth in that
                // order; the sizes are 1 to 4.
                o->AddComponent<BoxCollider>()->size = {1.0f + float(next() % 4), 2.0f, 1.0f + float(next() % 4)};
                ++statics;
            }
        for (int i = 0; i < 10; ++i) {
            GameObject* o = CreateObject("Crate");
            // Two layers of five: i = 7 gives x = -24, y = 1.5, above crate 2 at y = 0.5.
            o->transform.SetLocalPosition({float(i % 5) * 3.0f - 30.0f, 0.5f + float(i / 5), 20.0f});
            auto* rb = o->AddComponent<Rigidbody>();
            rb->mass = 50;
            o->AddComponent<BoxCollider>();
            crates.push_back(rb);
        }
        // The car circles slowly in the lane, so every step has wheels, contacts and steering.
        content::CarSpec cs;
        cs.position = {-6, 0, 8};
        cs.controlMode = ControlMode::touch;
        car = content::BuildTestCar(cs);
        vc = car->GetComponent<VehicleControl>();
        vc->accelFwd = 0.05f;
        vc->steerAmount = 1;
        world = FindService<PhysicsWorld>();
        for (int i = 0; i < 100; ++i) e.Frame();
    }

    // Keeps the crates moving so the step always has contacts to solve.
    void Kick(int64_t i) {
        // Every 25th call, which is half a second at steps of 0.02 s.
        if (i % 25 != 0) return;
        for (size_t k = 0; k < crates.size(); ++k)
            crates[k]->AddForce({(k % 2 ? 1.0f : -1.0f) * 150.0f, 120.0f, 40.0f}, ForceMode::Impulse);
    }
};

// Times PhysicsWorld::Step by itself. Frame() is not used in the loop, so the car's FixedUpdate is
// called by hand to keep it driving.
void BM_PhysicsStep(benchmark::State& state) {
    Yard y(state.range(0) != 0);
    benchmark::DoNotOptimize(y.world->colliderCount());
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();  // the rest of a fixed step, outside the measurement
        y.Kick(i++);
        y.vc->FixedUpdate();
        state.ResumeTiming();
        y.world->Step(0.02f);
    }
    state.counters["colliders"] = double(y.world->colliderCount());
    state.counters["bodies"] = double(y.world->bodyCount());
}
BENCHMARK(BM_PhysicsStep)->ArgName("busy_parents")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Calls the car's FixedUpdate with no world step in between, so the collision and solver work of a
// step is not in the time.
void BM_VehicleControlStep(benchmark::State& state) {
    Yard y;
    for (auto _ : state) {
        y.vc->FixedUpdate();
        benchmark::DoNotOptimize(y.vc->motorRPM);
    }
}
BENCHMARK(BM_VehicleControlStep)->Unit(benchmark::kMicrosecond);

// A whole 60 Hz frame of the yard for context: input, every FixedUpdate, the step, Update.
void BM_YardFrame(benchmark::State& state) {
    Yard y;
    y.e.SetFrameTime(1.0 / 60.0);
    int64_t i = 0;
    for (auto _ : state) {
        y.Kick(i++);
        y.e.Frame();
    }
}
BENCHMARK(BM_YardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace


// The same yard built straight on Bullet: the 299 props and 10 crates at the same places, and a
// btRaycastVehicle circling slowly in the lane. What our wrapper's step costs beyond Bullet's own.
struct PlainBulletYard {
    // The world is given pointers to the four objects above it, so they are declared, and thus
    // constructed, first.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> crates;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;

    // Bullet keeps raw pointers to shape, motion state and body, so the vectors own them; the
    // objects sit on the heap and stay put when a vector grows. Mass 0 makes a static body, which
    // needs no inertia.
    btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, const btTransform& pose, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(pose));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape.get(), inertia);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        shapes.push_back(std::move(shape));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    PlainBulletYard() {
        world.setGravity({0, -9.81f, 0});
        world.getSolverInfo().m_numIterations = 10;
        btTransform pose = btTransform::getIdentity();
        pose.setOrigin({0, -0.5f, 0});
        // btBoxShape takes half extents: the slab is 1 thick, and centred at y = -0.5 its top lies
        // at y = 0.
        Add(std::make_unique<btBoxShape>(btVector3(1000, 0.5f, 1000)), pose, 0);
        uint32_t seed = 7;
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8 & 0xffff; };
        int statics = 0;
        for (int gx = -10; gx < 10 && statics < 299; ++gx)
            for (int gz = 0; gz < 17 && statics < 299; ++gz) {
                if (gx == 0 || gx == -1) continue;
                // Draws in the same order as Yard: angle, width, depth. Another order would give
                // other props from the same seed.
                const float yaw = float(next() % 90) * SIMD_PI / 180.0f;
                const float sx = 1.0f + float(next() % 4), sz = 1.0f + float(next() % 4);
                btTransform t(btQuaternion(btVector3(0, 1, 0), yaw), btVector3(float(gx) * 8.0f + 4.0f, 1.0f, float(gz) * 8.0f));
                // Halved for Bullet: a drawn width of 4 becomes 2, and the height of 2 becomes 1.
                Add(std::make_unique<btBoxShape>(btVector3(sx * 0.5f, 1.0f, sz * 0.5f)), t, 0);
                ++statics;
            }
        for (int i = 0; i < 10; ++i) {
            btTransform t = btTransform::getIdentity();
            t.setOrigin({float(i % 5) * 3.0f - 30.0f, 0.5f + float(i / 5), 20.0f});
            crates.push_back(Add(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)), t, 50));
        }
        // The chassis: body and cabin boxes in one compound, as the test car has.
        auto compound = std::make_unique<btCompoundShape>();
        auto body = std::make_unique<btBoxShape>(btVector3(0.9f, 0.35f, 2.1f));
        auto cabin = std::make_unique<btBoxShape>(btVector3(0.8f, 0.25f, 1.1f));
        // The boxes meet at y = -0.1: the body spans -0.8 to -0.1, the cabin -0.1 to 0.4. The
        // compound does not own its children, so they go into shapes as well.
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), {0, -0.45f, 0}), body.get());
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), {0, 0.15f, -0.2f}), cabin.get());
        shapes.push_back(std::move(body));
        shapes.push_back(std::move(cabin));
        btTransform start = btTransform::getIdentity();
        start.setOrigin({-6, 1.0f, 8});
        btRigidBody* chassis = Add(std::move(compound), start, 2000);
        // Engine force does not wake a sleeping body, so a slow chassis could fall asleep and make
        // the step cheaper.
        chassis->setActivationState(DISABLE_DEACTIVATION);
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        vehicle = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster.get());
        // Axis indices for right, up and forward: x, y, z.
        vehicle->setCoordinateSystem(0, 1, 2);
        // As an action, the vehicle is updated inside stepSimulation, so Step makes no separate
        // call for it.
        world.addAction(vehicle.get());
        const float x = 0.8f, y = -0.6f, z = 1.35f;
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear; odd ones sit at -x. Step relies on
        // this numbering for drive and steering.
        for (int w = 0; w < 4; ++w) {
            const bool front = w < 2;
            // Rest length 0.3 and radius 0.35 put a wheel's bottom 1.25 below the chassis origin,
            // which starts at height 1, so the springs begin compressed by 0.25.
            btWheelInfo& wi = vehicle->addWheel({w % 2 ? -x : x, y, front ? z : -z}, {0, -1, 0}, {-1, 0, 0}, 0.3f,
                                                0.35f, tuning, front);
            wi.m_suspensionStiffness = 35.0f;
            wi.m_wheelsDampingRelaxation = 4.5f;
            wi.m_wheelsDampingCompression = 4.5f;
            wi.m_frictionSlip = 1.2f;
        }
        for (int i = 0; i < 100; ++i) Step(i);
    }

    void Step(int64_t i) {
        if (i % 25 == 0)
            for (size_t k = 0; k < crates.size(); ++k) {
                // An impulse alone does not wake a sleeping crate.
                crates[k]->activate();
                // On 50 kg this adds 3 sideways, 2.4 up and 0.8 forward in m/s, with neighbours
                // pushed to opposite sides.
                crates[k]->applyCentralImpulse({(k % 2 ? 1.0f : -1.0f) * 150.0f, 120.0f, 40.0f});
            }
        for (int w = 0; w < 4; ++w) {
            vehicle->applyEngineForce(w >= 2 ? 150.0f : 0.0f, w);
            if (w < 2) vehicle->setSteeringValue(0.5f, w);
        }
        // With zero substeps Bullet advances exactly once by the time passed, without saving up or
        // interpolating.
        world.stepSimulation(0.02f, 0, 0.02f);
    }
};

// Unlike BM_PhysicsStep, the timing includes the kicks and the setting of engine force and
// steering.
void BM_PlainBulletStep(benchmark::State& state) {
    PlainBulletYard y;
    // The constructor used steps 0 to 99, so the kicks go on in rhythm.
    int64_t i = 100;
    for (auto _ : state) y.Step(i++);
    // Counts static objects too: ground, 299 props, 10 crates and the chassis make 311.
    state.counters["bodies"] = double(y.world.getNumCollisionObjects());
}
BENCHMARK(BM_PlainBulletStep)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
