// The autopilot plays every level with the real physics: each must end complete, with every
// task done and at least one star taken.
#include "app/autopilot.h"

#include <algorithm>

#include "content/levels/level_loader.h"
#include "content/tables/tables.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "mission_fixture.h"

using namespace game;

namespace {

class EveryLevel : public MissionTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

std::vector<std::pair<int, int>> AllLevels() {
    std::vector<std::pair<int, int>> v;
    for (int m = 1; m <= 3; ++m)
        for (int l = 1; l <= 10; ++l) v.push_back({m, l});
    return v;
}

}  // namespace

TEST_P(EveryLevel, AutopilotCompletesIt) {
    const auto [mode, level] = GetParam();
    StartMission(mode, level);
    ASSERT_TRUE(hud && car && currentLevel);
    wrenchway::AutopilotOptions o;
    o.missions = {{mode, level}};
    o.missionTimeout = 600;
    auto& bot = wrenchway::StartAutopilot(eng, o);
    engine::log::Capture log;
    for (int i = 0; i < 60 * 700 && !bot.done(); ++i) eng.Frame();
    ASSERT_EQ(bot.missions().size(), 1u);
    const wrenchway::MissionResult& r = bot.missions()[0];
    EXPECT_EQ(r.outcome, "complete") << bot.Report().dump();
    EXPECT_EQ(r.tasks, content::levels::LoadLevel(mode, level).tasks);
    EXPECT_GE(r.stars, 1);
    EXPECT_FALSE(log.Contains("autopilot: stuck"));
    // On a lucky level the bot takes the bonus the level-complete screen unlocks.
    const std::vector<int>& lucky = content::tables::BonusTables().luckyLevels;
    if (auto at = std::find(lucky.begin(), lucky.end(), level); at != lucky.end()) {
        EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::LuckyLevelStatus(int(at - lucky.begin()))), 1);
    }
    std::printf("mode %d level %d: %s rings %d stars %d tasks %d %.1f s\n", mode, level, r.outcome.c_str(), r.rings,
                r.stars, r.tasks, r.simulated_seconds);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::ValuesIn(AllLevels()),
                         [](const auto& info) {
                             return "Mode" + std::to_string(info.param.first) + "Level" + std::to_string(info.param.second);
                         });

// From the splash, through the menu (as the level picker and garage would leave it), to the end
// of the mission, with the report the app writes.
TEST_F(MissionTest, AutopilotGoesFromTheSplashToTheMissionAndReports) {
    engine::log::Capture log;
    eng.LoadSceneNow(content::kSplashScene);
    auto& bot = wrenchway::StartAutopilot(eng, 2, 4);
    float energyInMenu = -1;
    for (int i = 0; i < 60 * 700 && !eng.quitRequested(); ++i) {
        eng.Frame();
        if (energyInMenu < 0 && eng.activeScene().name == content::kMainMenuScene)
            energyInMenu = engine::Prefs::GetFloat(PrefKeys::Energy, -1.0f);
    }
    EXPECT_TRUE(bot.done());
    EXPECT_EQ(eng.quitReason(), "autoplay");
    EXPECT_EQ(eng.loadedSceneNames(), (std::vector<std::string>{"Splash", "MainMenu", "GamePlay"}));
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::MissionMode(2), 0) >= 1, true);
    EXPECT_FLOAT_EQ(engine::Prefs::GetFloat(PrefKeys::Energy, -1.0f), energyInMenu);  // none spent
    EXPECT_TRUE(log.Contains("Start_Level_04"));
    nlohmann::json report = bot.Report();
    ASSERT_EQ(report["missions"].size(), 1u);
    const auto& m = report["missions"][0];
    EXPECT_EQ(m["mode"], 2);
    EXPECT_EQ(m["level"], 4);
    EXPECT_EQ(m["outcome"], "complete");
    EXPECT_EQ(m["tasks"], 3);
    EXPECT_GE(m["stars"].get<int>(), 1);
    EXPECT_GT(m["rings"].get<int>(), 0);
    EXPECT_GT(m["simulated_seconds"].get<double>(), 30.0);
    EXPECT_TRUE(m.contains("cash_after"));
}

// Every car of the garage, on the hardest level: the longer and wider ones turn wider, and the
// second one starts from its own place in the yard rather than the mode's start point.
class EveryCar : public MissionTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCar, AutopilotCompletesTheHardestLevel) {
    engine::Prefs::SetInt(PrefKeys::SelectedVehicle, GetParam());
    StartMission(3, 10);
    ASSERT_EQ(manager->CarIndex, GetParam());
    auto& bot = wrenchway::StartAutopilot(eng, 3, 10);
    for (int i = 0; i < 60 * 700 && !bot.done(); ++i) eng.Frame();
    ASSERT_EQ(bot.missions().size(), 1u);
    EXPECT_EQ(bot.missions()[0].outcome, "complete") << bot.Report().dump();
    EXPECT_EQ(bot.missions()[0].tasks, 5);
}

INSTANTIATE_TEST_SUITE_P(Cars, EveryCar, ::testing::Values(1, 2, 3, 4));

// A route that repeats a waypoint (a zero-length segment) keeps the corner beside it.
TEST(AutopilotRoute, RepeatedWaypointsKeepTheirCorners) {
    using engine::Vec3;
    const std::vector<Vec3> plain{{0, 0, 0}, {0, 0, 30}, {30, 0, 30}, {30, 0, 60}};
    const std::vector<std::vector<Vec3>> repeated{
        {{0, 0, 0}, {0, 0, 30}, {0, 0, 30}, {30, 0, 30}, {30, 0, 60}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 30}, {30, 0, 30}, {30, 0, 30}, {30, 0, 30}, {30, 0, 60}, {30, 0, 60}},
    };
    const auto want = wrenchway::RoundCorners(plain, 6.0f);
    ASSERT_GT(want.size(), plain.size());  // both corners were rounded
    for (const auto& route : repeated) {
        const auto got = wrenchway::RoundCorners(route, 6.0f);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(glm::length(got[i] - want[i]), 1e-4f) << i;
    }
}
