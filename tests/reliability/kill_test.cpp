// The game killed at random moments of a menu autoplay, again and again on one save: after every
// kill the store opens, nothing is moved aside, cash never goes down, unlocks and stars agree, and
// every mission the log called complete is stored. Takes about a minute and a half: it runs only
// with WW_KILL_TEST=1 (the CI does; `make test` skips it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <sstream>

#include "engine/prefs/prefs.h"
#include "tests/prefs/prefs_test_util.h"
#include "tests/reliability/run_game.h"

using prefs_test::ReadBytes;
using prefs_test::TempDir;
namespace fs = std::filesystem;

namespace {

std::string Key(const char* prefix, int mode, int level = -1) {
    return prefix + std::to_string(mode) + (level < 0 ? "" : "_" + std::to_string(level));
}

TEST(KillTest, RandomKillsDuringMenuAutoplayNeverLoseOrBreakProgress) {
    const char* on = std::getenv("WW_KILL_TEST");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "set WW_KILL_TEST=1 to run";
    const int wantKills = 50;
    const auto budget = std::chrono::seconds(110);

    TempDir dir;
    const fs::path data = dir / "data";
    std::mt19937 rng(std::random_device{}());
    // Kill points from just after start-up to deep in a mission.
    std::uniform_int_distribution<int> delayMs(30, 2500);
    const std::regex complete(R"(autopilot: mode (\d) level (\d+) complete)");

    int kills = 0, runs = 0, completedMissions = 0, lastCash = 0;
    std::vector<std::pair<int, int>> completed;  // every mission any run's log called complete
    const auto start = std::chrono::steady_clock::now();
    while (kills < wantKills && std::chrono::steady_clock::now() - start < budget) {
        const fs::path log = dir / ("run" + std::to_string(runs) + ".log");
        const pid_t pid = reliability::StartGame(
            {"--headless", "--data-dir", data.string(), "--autoplay", "--missions", "1000", "--log", log.string()},
            dir.path());
        ++runs;
        // Far more missions than a run plays before its kill point, however fast missions get: a run
        // that ends on its own is no kill.
        usleep(useconds_t(delayMs(rng)) * 1000);
        const bool killed = kill(pid, SIGKILL) == 0;
        const auto run = reliability::Wait(pid, dir.path());
        if (killed && run.signal == SIGKILL) ++kills;
        SCOPED_TRACE("after run " + std::to_string(runs) + ", " + std::to_string(kills) + " kills");
        ASSERT_TRUE(run.signal == SIGKILL || run.exitCode == 0) << run.err;

        // The store opens and nothing was moved aside.
        std::string error;
        auto store = engine::PrefStore::OpenForReading(data / "prefs.sqlite3", error);
        ASSERT_TRUE(store) << error;
        for (const auto& e : fs::directory_iterator(data))
            ASSERT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();

        // Cash never goes down (the autoplay buys nothing).
        const int cash = store->GetInt("TotalCash");
        ASSERT_GE(cash, lastCash);
        lastCash = cash;

        std::istringstream lines(ReadBytes(log));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, complete)) completed.emplace_back(std::stoi(m[1]), std::stoi(m[2]));
        }
        for (auto [mode, level] : completed) {
            ASSERT_GE(store->GetInt(Key("MissionModeStars_", mode, level)), 1) << mode << "/" << level;
            ASSERT_GE(store->GetInt(Key("MissionMode_", mode)), std::min(level + 1, 10)) << mode << "/" << level;
        }
        // Unlocks and stars agree: counts in range, no stars beyond the unlocked levels.
        for (int mode = 1; mode <= 3; ++mode) {
            const int unlocked = store->GetInt(Key("MissionMode_", mode), 1);
            ASSERT_GE(unlocked, 1);
            ASSERT_LE(unlocked, 10);
            for (int level = 1; level <= 10; ++level) {
                const int stars = store->GetInt(Key("MissionModeStars_", mode, level));
                ASSERT_GE(stars, 0);
                ASSERT_LE(stars, 3);
                if (stars > 0) {
                    ASSERT_LE(level, unlocked) << "stars on a locked level " << mode << "/" << level;
                }
            }
        }
    }
    std::sort(completed.begin(), completed.end());
    completedMissions = int(std::unique(completed.begin(), completed.end()) - completed.begin());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("kill test: %d kills in %d runs, %.0f s; %d different missions completed and stored; cash %d\n", kills, runs,
                seconds, completedMissions, lastCash);
    EXPECT_GE(kills, wantKills);
    EXPECT_GT(completedMissions, 0) << "no kill came late enough to test a completed mission";
}

}  // namespace
