// Headless mission throughput: simulated seconds per wall second on one core, with the real
// physics and the autopilot driving, and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/autopilot.h"
#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "content/sounds/sound_bank.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/core/process_state.h"

using namespace game;

namespace {

double PeakRssMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// Plays one mission from the loaded driving scene to its end; returns the simulated seconds.
double PlayMission(int mode, int level) {
    ResetProcessState();
    auto store = engine::PrefStore::OpenInMemory();
    engine::Prefs::Use(store.get());
    engine::Platform::SetHeadless(true);
    engine::Engine eng;
    std::string error;
    wrenchway::ServiceOptions so;
    so.headless = true;
    so.dataDir = std::filesystem::temp_directory_path() / "ww_mission_bench";
    wrenchway::InstallServices(eng, so, error);
    content::RegisterGameScenes(eng);
    UIControllerState::SelectedMissionMode = mode;
    UIControllerState::SelectedLevel = level;
    eng.LoadSceneNow(content::kGamePlayScene);
    wrenchway::AutopilotOptions o;
    o.missions = {{mode, level}};
    auto& bot = wrenchway::StartAutopilot(eng, o);
    const double start = eng.realtimeSinceStartup();
    while (!bot.done() && eng.realtimeSinceStartup() - start < 900) eng.Frame();
    const double simulated = eng.realtimeSinceStartup() - start;
    engine::Prefs::Use(nullptr);
    return simulated;
}

void BM_HeadlessMission(benchmark::State& state) {
    engine::log::SetEcho(std::getenv("WW_BENCH_LOG") != nullptr);
    const int mode = int(state.range(0)), level = int(state.range(1));
    content::sounds::Bank();  // synthesized once per process, before the first scene
    double simulated = 0, wall = 0, cpu = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = engine::Platform::ThreadCpuSeconds();
        simulated += PlayMission(mode, level);
        cpu += engine::Platform::ThreadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["sim_s_per_wall_s"] = simulated / wall;
    // The same against this thread's processor time: steady on a busy machine, where wall time is not.
    state.counters["sim_s_per_cpu_s"] = simulated / cpu;
    state.counters["mission_sim_s"] = simulated / double(state.iterations());
    state.counters["peak_rss_mb"] = PeakRssMb();
}

}  // namespace

// A short, a middle and the longest level.
BENCHMARK(BM_HeadlessMission)->Args({1, 1})->Args({2, 5})->Args({3, 9})->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
