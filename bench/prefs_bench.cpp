// Preference reads and committed writes against the file-backed store, beside a bare hash map.
// Goals: a read within 100 ns, a committed write within 200 us (median).
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BenchDir {
public:
    BenchDir() {
        std::string tmpl = (fs::temp_directory_path() / "ww-prefs-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path File() const { return path_ / "prefs.sqlite3"; }

private:
    fs::path path_;
};

// Roughly the key set of a played-through save: unlocks, stars, garage locks.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys = {"TotalCash", "TotalScore", "sound", "music", "Energy", "SelectedVehicle"};
    for (int mode = 1; mode <= 3; ++mode) {
        keys.push_back("MissionMode_" + std::to_string(mode));
        for (int level = 1; level <= 10; ++level)
            keys.push_back("MissionModeStars_" + std::to_string(mode) + "_" + std::to_string(level));
    }
    for (int i = 0; i < 10; ++i) {
        keys.push_back("Vehicle_" + std::to_string(i));
        keys.push_back("Color_" + std::to_string(i));
    }
    return keys;
}

std::unique_ptr<engine::PrefStore> FilledStore(const BenchDir& dir) {
    engine::log::SetEcho(false);
    auto store = engine::PrefStore::Open(dir.File());
    int n = 0;
    for (const auto& k : GameKeys()) store->SetInt(k, ++n);
    return store;
}

void BM_PrefStoreRead(benchmark::State& state) {
    BenchDir dir;
    auto store = FilledStore(dir);
    const std::string key = "MissionModeStars_2_7";
    for (auto _ : state) benchmark::DoNotOptimize(store->GetInt(key, 0));
}
BENCHMARK(BM_PrefStoreRead);

void BM_PrefStoreWrite(benchmark::State& state) {
    BenchDir dir;
    auto store = FilledStore(dir);
    const std::string key = "TotalCash";
    std::vector<double> us;
    us.reserve(1 << 16);
    int v = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        store->SetInt(key, ++v);
        const auto t1 = std::chrono::steady_clock::now();
        if (us.size() < us.capacity()) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // Per-write latency: WAL checkpoints make a few writes much slower than the typical one.
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
        state.counters["max_us"] = us.back();
    }
}
BENCHMARK(BM_PrefStoreWrite)->Unit(benchmark::kMicrosecond);

// The same stream, each write also told apart by what the kernel did meanwhile: on a busy machine
// the slowest write is usually one whose thread was switched out for another program. Reported:
// the slowest write the thread ran through unswitched (the store's own worst case), the slowest
// write that blocked (waited for a lock, a sync, the disk), and how many writes blocked.
void BM_PrefStoreWriteStalls(benchmark::State& state) {
    BenchDir dir;
    auto store = FilledStore(dir);
    const std::string key = "TotalCash";
    double ranThrough = 0, blocked = 0;
    int blockedWrites = 0, v = 0;
    auto switches = [] {
        rusage r{};
        getrusage(RUSAGE_THREAD, &r);
        return std::pair{r.ru_nvcsw, r.ru_nivcsw};
    };
    for (auto _ : state) {
        const auto [waits0, preempted0] = switches();
        const auto t0 = std::chrono::steady_clock::now();
        store->SetInt(key, ++v);
        const auto t1 = std::chrono::steady_clock::now();
        const auto [waits1, preempted1] = switches();
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        if (waits1 != waits0) {
            ++blockedWrites;
            blocked = std::max(blocked, us);
        } else if (preempted1 == preempted0) {
            ranThrough = std::max(ranThrough, us);
        }
    }
    state.counters["max_unswitched_us"] = ranThrough;
    state.counters["max_blocked_us"] = blocked;
    state.counters["blocked_writes"] = blockedWrites;
}
BENCHMARK(BM_PrefStoreWriteStalls)->Unit(benchmark::kMicrosecond);

void BM_MapRead(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    int n = 0;
    for (const auto& k : GameKeys()) map[k] = ++n;
    const std::string key = "MissionModeStars_2_7";
    for (auto _ : state) {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
    }
}
BENCHMARK(BM_MapRead);

void BM_MapWrite(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    int n = 0;
    for (const auto& k : GameKeys()) map[k] = ++n;
    const std::string key = "TotalCash";
    int v = 0;
    for (auto _ : state) {
        map.insert_or_assign(key, ++v);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapWrite);

}  // namespace

BENCHMARK_MAIN();
