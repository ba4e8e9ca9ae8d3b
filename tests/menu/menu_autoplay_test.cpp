// The menu autoplay plays the real menu scene mission after mission, taps through the pointer
// service, and earns energy with the rewarded video once the bar is empty.
#include "app/menu_autoplay.h"
#include "content/scenes/main_menu_scene.h"
#include "engine/ads/house_ads.h"
#include "game/core/pref_keys.h"
#include "game/menu/level_selection.h"
#include "game/menu/main_menu.h"
#include "game/services/ads_manager.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;
using wrenchway::MenuAutoplay;

namespace {

class MenuAutoplayTest : public MenuTest {
protected:
    MenuAutoplayTest() {
        engine::Canvas::SetScreenSize(1280, 720);
        eng.RegisterScene("MainMenu", content::BuildMainMenuScene);
        eng.RegisterScene("GamePlay", [] { engine::CreateObject("Yard"); });
    }
    void WithAds() {
        engine::HouseAdSettings s;
        s.rewardedVideo.loadSeconds = 0.2;
        s.interstitial.fill = false;
        s.rewardedClipSeconds = 2.0;
        service = eng.AddService(std::make_unique<engine::HouseAdService>(s));
        engine::CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "autoplay-test";
    }
    // Steps the autoplay until the loading screen runs; frames taken, or -1.
    int PlayMenu(MenuAutoplay& bot, const wrenchway::MenuChoice& choice, int limit = 4000) {
        bot.Restart();
        for (int i = 1; i <= limit; ++i) {
            auto r = bot.Step(eng, choice);
            if (r == MenuAutoplay::Result::Started) return i;
            if (r == MenuAutoplay::Result::Stuck) return -1;
            eng.Frame();
        }
        return -1;
    }
    // What the level-complete screen records for a finished level.
    static void FinishLevel() {
        UIController::LevelStar = 2;
        LevelSelection::SetTotalUnlockLevels();
        if (LevelSelection::GetTotalStarsInEachLevel(UIController::SelectedLevel) < UIController::LevelStar)
            LevelSelection::SetTotalStarsInEachLevel(UIController::LevelStar);
    }
    engine::HouseAdService* service = nullptr;
};

TEST_F(MenuAutoplayTest, TwelveMissionsThroughTheMenuEarningEnergyWithTheVideo) {
    WithAds();
    eng.LoadSceneNow("MainMenu");
    MenuAutoplay bot;
    std::vector<std::pair<int, int>> played;
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE("mission " + std::to_string(m + 1));
        const auto choice = MenuAutoplay::NextChoice(m);
        ASSERT_GT(PlayMenu(bot, choice), 0) << bot.stuckReason();
        for (int i = 0; i < 200 && eng.activeScene().name != "GamePlay"; ++i) eng.Frame();
        ASSERT_EQ(eng.activeScene().name, "GamePlay");
        played.emplace_back(UIController::SelectedMissionMode, UIController::SelectedLevel);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicle), 0);
        FinishLevel();
        engine::SceneManager::LoadScene("MainMenu");
        eng.Frame();
    }
    std::vector<std::pair<int, int>> expected;
    for (int l = 1; l <= 10; ++l) expected.emplace_back(1, l);
    expected.emplace_back(2, 1);
    expected.emplace_back(2, 2);
    EXPECT_EQ(played, expected);
    // Ten units spent, then one earned with the video (and not spent), then spent.
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::Energy), 0.0f);
    EXPECT_EQ(std::count(bot.taps().begin(), bot.taps().end(), "WatchVideoButton"), 1);
    EXPECT_EQ(std::count(bot.taps().begin(), bot.taps().end(), "GarageContinueButton"), 12);
}

TEST_F(MenuAutoplayTest, WithoutAFacadeAnEmptyBarStopsTheRunWithAReason) {
    Prefs::SetFloat(PrefKeys::Energy, 0);
    eng.LoadSceneNow("MainMenu");
    MenuAutoplay bot;
    EXPECT_EQ(PlayMenu(bot, {1, 1}), -1);
    EXPECT_NE(bot.stuckReason().find("out of energy"), std::string::npos);

    Prefs::SetFloat(PrefKeys::Energy, 5);
    eng.LoadSceneNow("MainMenu");
    MenuAutoplay again;
    EXPECT_EQ(PlayMenu(again, {3, 2}), -1);  // mode 3 has one level open
    EXPECT_NE(again.stuckReason().find("level 2 of mode 3 is locked"), std::string::npos);
}

}  // namespace

// ---- the whole loop: splash, menu, mission, result screen, menu, mission ----

#include <filesystem>

#include "app/autopilot.h"
#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/log.h"

namespace {

class WholeLoop : public ::testing::Test {
protected:
    WholeLoop() {
        ResetProcessState();
        Prefs::Use(store.get());
        engine::Platform::SetHeadless(true);
        dataDir = std::filesystem::temp_directory_path() / ("ww_menu_loop_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dataDir);
        Install(eng);
    }
    // The services and scenes of a headless run.
    void Install(engine::Engine& e) const {
        std::string error;
        wrenchway::ServiceOptions so;
        so.headless = true;
        so.dataDir = dataDir;
        wrenchway::InstallServices(e, so, error);
        content::RegisterGameScenes(e);
    }
    ~WholeLoop() override {
        Prefs::Use(nullptr);
        ResetProcessState();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    std::filesystem::path dataDir;
    engine::Engine eng;
};

TEST_F(WholeLoop, AutopilotPlaysTwoMissionsThroughTheRealMenu) {
    engine::log::Capture log;
    eng.LoadSceneNow(content::kSplashScene);
    wrenchway::AutopilotOptions o;
    o.missions.resize(2);
    o.throughMenu = true;
    auto& bot = wrenchway::StartAutopilot(eng, o);
    for (int i = 0; i < 60 * 1500 && !eng.quitRequested(); ++i) eng.Frame();
    ASSERT_TRUE(bot.done()) << bot.Report().dump();
    EXPECT_EQ(eng.loadedSceneNames(),
              (std::vector<std::string>{"Splash", "MainMenu", "GamePlay", "MainMenu", "GamePlay"}));
    ASSERT_EQ(bot.missions().size(), 2u);
    EXPECT_EQ(bot.missions()[0].level, 1);
    EXPECT_EQ(bot.missions()[0].outcome, "complete") << bot.Report().dump();
    // The next level once the first one's result was recorded, else the first again.
    const int second = Prefs::GetInt(PrefKeys::MissionModeStars(1, 1)) > 0 ? 2 : 1;
    EXPECT_EQ(bot.missions()[1].level, second);
    EXPECT_EQ(bot.missions()[1].outcome, "complete") << bot.Report().dump();
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::Energy), 8.0f);  // each start paid its unit
    EXPECT_EQ(log.Count("autopilot: through the menu to mode 1 level"), 2);
    EXPECT_FALSE(log.Contains("menu autoplay:"));  // no covered button, nothing stuck
    // Day 1 collected on the first visit; the second visit, minutes later, offers nothing.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::CurrentGiftCollected), 1);
    EXPECT_TRUE(Prefs::HasKey(PrefKeys::HasLogin));
    EXPECT_EQ(log.Count("particle has been shown"), 1);
    // The first mission was left the way a player leaves it: its result screen led to the menu.
    EXPECT_EQ(log.Count("autopilot: leaving through NextBtn"), 1);
    EXPECT_FALSE(log.Contains("did not lead to the menu"));
    EXPECT_FALSE(bot.stuck());
}

// A screen that takes the tap and goes nowhere ends the run as stuck, with what it waited for.
TEST_F(WholeLoop, AScreenThatLeadsNowhereEndsTheRunAsStuck) {
    struct Case {
        const char* deadButton;  // its handlers are taken away whenever it is on screen
        const char* waitingFor;
        size_t missions;         // results recorded
    };
    const Case cases[] = {
        {"LevelPlayButton", "the menu to start mode 1 level 1 (last tap LevelPlayButton", 1},
        {"NextBtn", "the result screen to lead to the menu", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadButton);
        engine::Engine e;
        ResetProcessState();
        Install(e);
        engine::log::Capture log;
        e.LoadSceneNow(content::kSplashScene);
        wrenchway::AutopilotOptions o;
        o.missions.resize(3);
        o.throughMenu = true;
        o.stuckSeconds = 30;
        auto& bot = wrenchway::StartAutopilot(e, o);
        int frames = 0;
        for (; frames < 60 * 1500 && !e.quitRequested(); ++frames) {
            if (engine::GameObject* dead = e.Find(c.deadButton))
                if (auto* b = dead->GetComponent<engine::Button>()) b->onClick.RemoveAllListeners();
            e.Frame();
        }
        EXPECT_TRUE(e.quitRequested());
        EXPECT_EQ(e.quitReason(), "stuck");
        EXPECT_TRUE(bot.stuck());
        EXPECT_EQ(bot.waitingFor().rfind(c.waitingFor, 0), 0u) << bot.waitingFor();
        EXPECT_EQ(bot.Report().value("waiting_for", ""), bot.waitingFor());
        EXPECT_EQ(bot.missions().size(), c.missions) << bot.Report().dump();
        EXPECT_TRUE(log.Contains("autopilot: stuck: waiting for " + bot.waitingFor()));
    }
}

}  // namespace
