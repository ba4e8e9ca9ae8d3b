// Every level with every other car of the garage (the first car plays them all in the level
// table): the longer, heavier and quicker cars must get round the same yard, every task done.
#include <cstdio>
#include <tuple>

#include "app/autopilot.h"
#include "content/levels/level_loader.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "mission_fixture.h"

using namespace game;

namespace {

class EveryLevelEveryCar : public MissionTest, public ::testing::WithParamInterface<std::tuple<int, int, int>> {};

}  // namespace

TEST_P(EveryLevelEveryCar, AutopilotCompletesIt) {
    const auto [vehicle, mode, level] = GetParam();
    engine::Prefs::SetInt(PrefKeys::SelectedVehicle, vehicle);
    StartMission(mode, level);
    ASSERT_TRUE(hud && car && currentLevel);
    ASSERT_EQ(manager->CarIndex, vehicle);
    wrenchway::AutopilotOptions o;
    o.missions = {{mode, level}};
    o.missionTimeout = 600;
    auto& bot = wrenchway::StartAutopilot(eng, o);
    for (int i = 0; i < 60 * 700 && !bot.done(); ++i) eng.Frame();
    ASSERT_EQ(bot.missions().size(), 1u);
    const wrenchway::MissionResult& r = bot.missions()[0];
    EXPECT_EQ(r.outcome, "complete") << bot.Report().dump();
    EXPECT_EQ(r.tasks, content::levels::LoadLevel(mode, level).tasks);
    std::printf("car %d mode %d level %d: %s tasks %d %.1f s\n", vehicle, mode, level, r.outcome.c_str(), r.tasks,
                r.simulated_seconds);
}

INSTANTIATE_TEST_SUITE_P(Cars, EveryLevelEveryCar,
                         ::testing::Combine(::testing::Range(1, 5), ::testing::Range(1, 4), ::testing::Range(1, 11)),
                         [](const auto& info) {
                             return "Car" + std::to_string(std::get<0>(info.param)) + "Mode" +
                                    std::to_string(std::get<1>(info.param)) + "Level" +
                                    std::to_string(std::get<2>(info.param));
                         });
