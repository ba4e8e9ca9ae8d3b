// One physics step of a car in a yard (about 300 static colliders, 10 moving bodies), and the
// vehicle controller's own step.
#include <benchmark/benchmark.h>

#include "content/cars/car_builder.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "game/driving/vehicle_control.h"

using namespace engine;

namespace {

struct Yard {
    Engine e;
    GameObject* car = nullptr;
    VehicleControl* vc = nullptr;
    std::vector<Rigidbody*> crates;
    PhysicsWorld* world = nullptr;

    Yard() {
        e.SetFrameTime(0.02);
        content::BuildFlatGround();
        // Walls, posts and props on a grid around a clear driving lane along x = 0.
        uint32_t seed = 7;
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8 & 0xffff; };
        int statics = 0;
        for (int gx = -10; gx < 10 && statics < 299; ++gx)
            for (int gz = 0; gz < 17 && statics < 299; ++gz) {
                if (gx == 0 || gx == -1) continue;
                GameObject* o = CreateObject("Prop");
                o->transform.localPosition = {float(gx) * 8.0f + 4.0f, 1.0f, float(gz) * 8.0f};
                o->transform.localRotation = AngleAxis(float(next() % 90), {0, 1, 0});
                o->AddComponent<BoxCollider>()->size = {1.0f + float(next() % 4), 2.0f, 1.0f + float(next() % 4)};
                ++statics;
            }
        for (int i = 0; i < 10; ++i) {
            GameObject* o = CreateObject("Crate");
            o->transform.localPosition = {float(i % 5) * 3.0f - 30.0f, 0.5f + float(i / 5), 20.0f};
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
        world = PhysicsWorld::Find();
        for (int i = 0; i < 100; ++i) e.Frame();
    }

    // Keeps the crates moving so the step always has contacts to solve.
    void Kick(int64_t i) {
        if (i % 25 != 0) return;
        for (size_t k = 0; k < crates.size(); ++k)
            crates[k]->AddForce({(k % 2 ? 1.0f : -1.0f) * 150.0f, 120.0f, 40.0f}, ForceMode::Impulse);
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Yard y;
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
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
