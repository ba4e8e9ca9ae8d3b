// The two bonuses in a real window, at three window shapes, with the test banner up: the daily
// bonus popup over the menu (two days collected, the third due) and the lucky prize panel on the
// level-complete screen, each pressed through the pointer path a player's finger takes.
// Screenshots land in the build folder's test_output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "engine/ads/house_ads.h"
#include "engine/core/engine.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/mission/mission_hud.h"
#include "game/services/ads_manager.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;
using namespace std::chrono_literals;

namespace {

struct Shape {
    int w, h;
};

class BonusWindow : public ::testing::TestWithParam<Shape> {
protected:
    void Frames(double seconds) {
        for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) eng->Frame();
    }
    GameObject* Obj(const std::string& name, bool mustBeThere = true) const {
        for (GameObject* o : eng->AllObjects())
            if (o->name == name && o->activeInHierarchy()) return o;
        if (mustBeThere) ADD_FAILURE() << "no active " << name;
        return nullptr;
    }
    // The mouse pressed and released on the button's centre, as real window events: only the
    // topmost thing under the pointer gets it.
    bool Tap(const std::string& name) {
        GameObject* obj = Obj(name);
        if (!obj) return false;
        auto& ui = *(*eng).FindService<UIEventSystem>();
        const Vec2 at = obj->GetComponent<RectTransform>()->GetScreenRect().center();
        if (ui.ButtonAt(at) != obj->GetComponent<Button>()) {
            ADD_FAILURE() << name << " is covered at " << at.x << ", " << at.y;
            return false;
        }
        const Window& window = eng->FindService<Renderer>()->window();
        render_test::PushMouse(window, SDL_MOUSEMOTION, at);
        render_test::PushMouse(window, SDL_MOUSEBUTTONDOWN, at);
        eng->Frame();
        eng->Frame();
        render_test::PushMouse(window, SDL_MOUSEBUTTONUP, at);
        eng->Frame();
        eng->Frame();
        return true;
    }
    std::string Shot(const std::string& what) {
        const Shape s = GetParam();
        const std::string png = render_test::OutPath(what + "_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png");
        EXPECT_TRUE(eng->FindService<Renderer>()->Screenshot(png));
        EXPECT_GT(render_test::DistinctColours(png), 50) << png;
        return png;
    }

    std::unique_ptr<PrefStore> store = PrefStore::OpenInMemory();
    std::unique_ptr<Engine> eng;
};

TEST_P(BonusWindow, DailyWeekAndLuckyPrizeArePressedThroughThePointer) {
    WW_REQUIRE_DISPLAY();
    const Shape shape = GetParam();
    ResetProcessState();
    Prefs::Use(store.get());
    Prefs::SetInt(PrefKeys::ControlsPopUpOnceShow, 1);
    const std::filesystem::path dataDir =
        std::filesystem::temp_directory_path() / ("ww_bonus_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir);
    eng = std::make_unique<Engine>();
    std::string error;
    wrenchway::ServiceOptions so;
    so.dataDir = dataDir;
    so.windowWidth = shape.w;
    so.windowHeight = shape.h;
    ASSERT_TRUE(wrenchway::InstallServices(*eng, so, error)) << error;
    HouseAdService* house = eng->FindService<HouseAdService>();
    ASSERT_NE(house, nullptr);
    house->settings().banner.loadSeconds = 0.05;
    house->settings().interstitial.loadSeconds = 0.05;
    content::RegisterGameScenes(*eng);
    eng->RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "key"; });
    eng->LoadSceneNow("Boot");
    Frames(0.2);

    // Two days collected, the last one 25 hours ago: day 3 is due.
    WallClock::Set({std::chrono::sys_days{std::chrono::year{2026} / 12 / 24} + 20h, std::chrono::minutes{60}});
    Prefs::SetInt(PrefKeys::HasLogin, 0);
    Prefs::SetInt(PrefKeys::CurrentGiftCollected, 2);
    LocalTime then = WallClock::Now();
    then.instant -= 25h;
    Prefs::SetString(PrefKeys::LoginDayTime, ToIso8601(then));
    eng->LoadSceneNow(content::kMainMenuScene);
    Frames(1.35);  // the popup opens at 1 s and grows for a quarter of a second
    ASSERT_TRUE(house->bannerVisible());
    ASSERT_NE(Obj("DailyBonusPopUp"), nullptr);
    Shot("daily_bonus");
    const int cash = Constants::GetTotalCash();
    ASSERT_TRUE(Tap("DailyBonusDay3"));
    EXPECT_EQ(Constants::GetTotalCash(), cash + content::tables::BonusTables().dailyRewards[2]);
    Frames(0.15);
    Shot("daily_bonus_collected");
    ASSERT_TRUE(Tap("DailyBonusCloseButton"));
    EXPECT_TRUE(Tap("DailyBonusButton")) << "the menu's button is not under anything";
    ASSERT_TRUE(Tap("DailyBonusCloseButton"));

    // The level picker names the next lucky level, its bonus locked.
    ASSERT_TRUE(Tap("PlayButton"));
    Frames(0.45);
    ASSERT_TRUE(Tap("EasyModeButton"));
    Frames(0.45);
    ASSERT_TRUE(Tap("LevelButton1"));
    EXPECT_EQ(Obj("LuckyBonusText")->GetComponent<Text>()->text, "on Level: 3");
    Shot("level_picker_lucky");

    // Level 3, a lucky level, cleared: the bonus is unlocked; draw and look at the prize.
    UIControllerState::SelectedMissionMode = 1;
    UIControllerState::SelectedLevel = 3;
    eng->LoadSceneNow(content::kGamePlayScene);
    Frames(0.2);
    auto* hud = FindObjectOfType<UIManager>();
    ASSERT_NE(hud, nullptr);
    hud->LevelComplete();
    Frames(0.4);
    if (house->fullScreen() == AdFullScreen::Interstitial) {
        EXPECT_TRUE(house->CloseInterstitial());
        Frames(0.3);
    }
    Frames(0.5);
    Shot("lucky_unlocked");
    ASSERT_TRUE(Tap("LuckyBonusButton"));
    Frames(0.3);
    ASSERT_TRUE(Tap("LuckyDrawButton"));
    Frames(0.1);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::LuckyLevelStatus(0)), 1);
    Shot("lucky_prize");
    ASSERT_TRUE(Tap("LuckyCloseButton"));
    EXPECT_FALSE(Obj("LuckyHand", false)) << "the hand goes once the bonus is taken";

    WallClock::UseSystem();
    eng.reset();
    Prefs::Use(nullptr);
    ResetProcessState();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BonusWindow, ::testing::Values(Shape{1280, 720}, Shape{1280, 576}, Shape{960, 720}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
