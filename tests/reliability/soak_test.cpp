// Thirty missions through the real menu in one process: every mission completes, and the peak
// memory levels off instead of growing with every mission. The CI runs it in both builds: the
// sanitizer build finds memory errors, the Release build judges growth, because under the address
// sanitizer the resident size also holds its quarantine of freed blocks and its allocation-stack
// records, which keep growing for a while without the game holding more. A few minutes long, so it
// runs only with WW_SOAK=1 (the CI does; `make test` skips it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/prefs/prefs_test_util.h"
#include "tests/reliability/run_game.h"

using prefs_test::ReadBytes;
using prefs_test::TempDir;

TEST(Soak, ThirtyMenuMissionsKeepPeakMemoryFlat) {
    const char* on = std::getenv("WW_SOAK");
    if (!on || std::string(on) != "1") GTEST_SKIP() << "set WW_SOAK=1 to run";
    TempDir dir;
    const auto r = reliability::RunGame({"--headless", "--data-dir", (dir / "data").string(), "--autoplay", "--missions",
                                         "30", "--report", (dir / "r.json").string(), "--log",
                                         (dir / "game.log").string()},
                                        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    const auto missions = nlohmann::json::parse(ReadBytes(dir / "r.json"))["missions"];
    ASSERT_EQ(missions.size(), 30u);
    std::vector<double> peak;
    for (const auto& m : missions) {
        EXPECT_NE(m["outcome"], "menu_stuck");
        peak.push_back(m["peak_rss_mb"].get<double>());
    }
    // The first missions load scenes, fonts and caches for the first time; after that a mission
    // may add at most a little (allocator slack), never a steady amount per mission.
    const double perMission = (peak[29] - peak[9]) / 20.0;
    std::printf("soak: peak memory after mission 1 %.1f MB, 10 %.1f MB, 30 %.1f MB; %.3f MB per mission after the "
                "10th\n",
                peak[0], peak[9], peak[29], perMission);
#if defined(__SANITIZE_ADDRESS__)
    std::printf("soak: sanitizer build, so the growth figure is the sanitizer's own bookkeeping and is not judged\n");
#else
    EXPECT_LT(perMission, 0.25) << "peak memory grows with every mission";
#endif
}
