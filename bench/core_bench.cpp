// Frame overhead of the object model: 1000 objects whose Update does nothing.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace {
// The memory clobber keeps the compiler from dropping the empty body.
struct Idle : engine::Component {
    WW_COMPONENT(Idle)
    void Update() override { benchmark::ClobberMemory(); }
};

void BM_Frame1000EmptyUpdates(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < 1000; ++i) engine::CreateObject("idle")->AddComponent<Idle>();
    // One untimed frame, so first-frame work on the new objects stays out of the measurement.
    e.Frame();
    for (auto _ : state) e.Frame();
}
BENCHMARK(BM_Frame1000EmptyUpdates)->Unit(benchmark::kMicrosecond);

// Looks up a type that all 1000 objects carry, so a match exists from the first object on; a
// search without a match is not covered.
void BM_FindObjectOfType(benchmark::State& state) {
    engine::Engine e;
    for (int i = 0; i < 1000; ++i) engine::CreateObject("idle")->AddComponent<Idle>();
    e.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(engine::FindObjectOfType<Idle>());
}
BENCHMARK(BM_FindObjectOfType);
}  // namespace

BENCHMARK_MAIN();
