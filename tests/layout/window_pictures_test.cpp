// The splash, the garage, the mission HUD and the pause, level-complete and game-over panels in a
// real window with the test banner up, at a 20:9 and a 4:3 shape: every control of the screen is
// whole, clear of the banner and takes a press through the mouse path. The pictures land in test_output (the README's come from here).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "engine/ads/house_ads.h"
#include "engine/platform/build_settings.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "engine/ui/navigation.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/mission/mission_hud.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;

namespace {

struct Shape {
    int width, height;
};

class LayoutWindow : public ::testing::TestWithParam<Shape> {};

GameObject* Named(Engine& eng, const std::string& name) {
    for (GameObject* o : eng.AllObjects())
        if (o->name == name && o->activeInHierarchy()) return o;
    return nullptr;
}

TEST_P(LayoutWindow, SplashGarageMissionAndResultPanelsWithTheBanner) {
    WW_REQUIRE_DISPLAY();
    const Shape shape = GetParam();
    ResetProcessState();
    auto store = PrefStore::OpenInMemory();
    Prefs::Use(store.get());
    BuildSettings::Use(BuildSettings::Load(std::string(WW_SOURCE_DIR) + "/config/wrenchway.toml"));
    Prefs::SetInt("HasLogin", 0);  // keeps the daily bonus popup out of the pictures
    Prefs::SetInt(PrefKeys::ControlsPopUpOnceShow, 1);

    Engine eng;  // its own engine: the window belongs to it
    std::string error;
    wrenchway::ServiceOptions so;
    so.dataDir = std::filesystem::temp_directory_path() / ("ww_layout_window_" + std::to_string(::getpid()));
    so.windowWidth = shape.width;
    so.windowHeight = shape.height;
    ASSERT_TRUE(wrenchway::InstallServices(eng, so, error)) << error;
    Renderer* r = eng.FindService<Renderer>();
    ASSERT_NE(r, nullptr);
    eng.FindService<HouseAdService>()->settings().banner.loadSeconds = 0.05;
    content::RegisterGameScenes(eng);
    // Software drawing is the slow part: waits run in tenth-of-a-second frames.
    auto frames = [&](double seconds) {
        eng.SetFrameTime(0.1);
        for (int i = 0; i < int(seconds * 10.0 + 0.5); ++i) eng.Frame();
        eng.SetFrameTime(1.0 / 60.0);
    };
    const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    auto picture = [&](const std::string& name) {
        const std::string png = render_test::OutPath(name + "_" + size + ".png");
        ASSERT_TRUE(r->Screenshot(png));
        EXPECT_GT(render_test::DistinctColours(png), 50) << name;
    };
    // Every control under `root`: whole, uncovered (the banner included) and pressed by the mouse.
    auto check = [&](const std::string& root) {
        ASSERT_TRUE(eng.FindService<HouseAdService>()->bannerVisible());
        int seen = 0;
        for (const ControlView& c : UsableControls(*eng.FindService<UIEventSystem>())) {
            if (("/" + c.path).find("/" + root + "/") == std::string::npos) continue;
            ++seen;
            EXPECT_TRUE(c.onScreen) << c.path;
            EXPECT_TRUE(c.reachable) << c.path;
        }
        EXPECT_GT(seen, 0) << root;
    };
    auto tap = [&](const char* name) {
        GameObject* o = Named(eng, name);
        ASSERT_NE(o, nullptr) << name;
        const Vec2 at = o->GetComponent<RectTransform>()->GetScreenRect().center();
        auto& events = *eng.FindService<UIEventSystem>();
        ASSERT_EQ(events.ButtonAt(at), o->GetComponent<Button>()) << name << " is covered";
        events.FeedPointers({{UIEventSystem::kMousePointerId, at, true}});
        eng.Frame();
        events.FeedPointers({{UIEventSystem::kMousePointerId, at, false}});
        eng.Frame();
    };

    eng.LoadSceneNow(content::kSplashScene);
    frames(0.6);
    check("SplashCanvas");
    picture("splash");
    tap("TapArea");
    for (int i = 0; i < 100 && eng.activeScene().name != content::kMainMenuScene; ++i) frames(0.1);
    ASSERT_EQ(eng.activeScene().name, content::kMainMenuScene);
    frames(1);
    check("MainScreen");
    picture("main_menu");
    tap("PlayButton");
    frames(0.6);
    tap("EasyModeButton");
    frames(0.6);
    tap("LevelButton1");
    tap("LevelPlayButton");
    frames(0.6);
    check("VehicleSelectionUI");
    picture("garage");

    tap("GarageContinueButton");
    for (int i = 0; i < 200 && eng.activeScene().name != content::kGamePlayScene; ++i) frames(0.1);
    ASSERT_EQ(eng.activeScene().name, content::kGamePlayScene);
    frames(0.5);
    check("MissionHUD");
    picture("mission_hud");
    auto* ads = eng.FindService<HouseAdService>();
    auto closeAds = [&] {
        for (int i = 0; i < 50 && ads->fullScreen() != AdFullScreen::None; ++i) {
            ads->CloseInterstitial();
            frames(0.1);
        }
    };
    tap("PauseBtn");
    frames(0.5);
    closeAds();
    check("PausePanel");
    picture("pause");
    tap("ResumeBtn");
    frames(0.3);
    auto* hud = FindObjectOfType<UIManager>();
    ASSERT_NE(hud, nullptr);
    hud->LevelComplete();
    frames(1.5);
    closeAds();
    frames(1);  // the bonus lines have counted up
    check("LevelCompletePanel");
    picture("level_complete");

    // Replay from the card, then fail the mission.
    const size_t loads = eng.loadedSceneNames().size();
    tap("ReplayBtn");
    for (int i = 0; i < 100 && eng.loadedSceneNames().size() == loads; ++i) frames(0.1);
    ASSERT_EQ(eng.activeScene().name, content::kGamePlayScene);
    frames(1);
    closeAds();
    hud = FindObjectOfType<UIManager>();
    ASSERT_NE(hud, nullptr);
    hud->GameOver();
    frames(0.5);
    closeAds();
    check("GameOverPanel");
    picture("game_over");
    Prefs::Use(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutWindow, ::testing::Values(Shape{1280, 576}, Shape{960, 720}, Shape{1280, 720}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
