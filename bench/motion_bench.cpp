// One step of a traffic car along paths of growing length: the cost must stay flat.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/motion/path_mover.h"

namespace {
void BM_PathMoverStep(benchmark::State& state) {
    engine::Engine e;
    auto* mover = engine::CreateObject("car")->AddComponent<engine::PathMover>();
    std::vector<engine::Vec3> points;
    for (int i = 0; i < state.range(0); ++i) {
        const float a = float(i) * 0.01f;
        points.push_back({40 * std::cos(a), 0, 40 * std::sin(a) + float(i) * 0.1f});
    }
    mover->SetWaypoints(std::move(points));
    mover->speed = 8;
    e.Frame();
    for (auto _ : state) mover->Advance(0.02f);
}
BENCHMARK(BM_PathMoverStep)->Arg(16)->Arg(1024)->Arg(65536);
}  // namespace

BENCHMARK_MAIN();
