// Every screen a player meets, at every window shape, with the test banner up: each control on
// it lies wholly in the window, nothing covers it, and a press at its centre through the mouse
// path lands on it.
#include <functional>
#include <string>
#include <vector>

#include "../mission/mission_fixture.h"
#include "engine/ads/house_ads.h"
#include "engine/platform/build_settings.h"
#include "engine/ui/navigation.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"

using namespace game;

using engine::Button;
using engine::GameObject;
using engine::Vec2;

namespace {

// Plays one continuous session, from the splash to the level-complete card, at each window shape.
// The table in the test gives every screen a step that opens it, the root objects that hold its
// controls and an optional step that leaves it. The loop opens a screen, lets it settle, dismisses
// full-screen ads and passes the roots to CheckControls, which tests the controls with simulated
// mouse input. The rows share one engine, its prefs and the loaded scene, so each starts where the
// one before ended and their order matters.
struct Shape {
    int w, h;
};

class ScreenWalk : public MissionTest, public ::testing::WithParamInterface<Shape> {
protected:
    ScreenWalk() {
        engine::BuildSettings::Use(engine::BuildSettings::Load(std::string(WW_SOURCE_DIR) + "/config/wrenchway.toml"));
        // The size is set here so that it is in place before the test body loads its first scene.
        engine::Canvas::SetScreenSize(GetParam().w, GetParam().h);
    }
    // The screen size is static and outlives the fixture, so it is put back to 1280x720 for later
    // tests in the same process.
    ~ScreenWalk() override { engine::Canvas::SetScreenSize(1280, 720); }

    // An active object wins over an inactive one of the same name. The second pass still finds a
    // hidden object, so a non-null result does not mean it is showing; WaitForActive tests that
    // separately.
    GameObject* Obj(const std::string& name) const {
        for (GameObject* o : eng.AllObjects())
            if (o->name == name && o->activeInHierarchy()) return o;
        for (GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        return nullptr;
    }
    // Clicks the object directly, without a pointer position, so it only moves the session along;
    // the mouse path is exercised in CheckControls. A failed ASSERT returns from this helper
    // alone, which is why the main loop asks HasFatalFailure after each step.
    void Click(const std::string& name) {
        GameObject* o = Obj(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_TRUE(engine::UIEventSystem::Click(*o)) << name;
    }
    void WaitForScene(const char* scene) {
        for (int i = 0; i < 900 && eng.activeScene().name != scene; ++i) eng.Frame();
        ASSERT_EQ(eng.activeScene().name, scene);
    }
    void WaitForActive(const std::string& name) {
        for (int i = 0; i < 900 && !(Obj(name) && Obj(name)->activeInHierarchy()); ++i) eng.Frame();
        ASSERT_TRUE(Obj(name) && Obj(name)->activeInHierarchy()) << name;
    }
    // Closes a full-screen ad as a player would once its close button shows.
    void DismissAds() {
        auto* ads = eng.FindService<engine::HouseAdService>();
        // Both close calls are made on every pass, so the kind of ad need not be known, and they
        // are repeated because a close may not take effect at once. The loop gives up after 600
        // frames and does nothing without an ad service.
        for (int i = 0; ads && i < 600 && ads->fullScreen() != engine::AdFullScreen::None; ++i) {
            ads->CloseInterstitial();
            ads->CloseRewardedVideo();
            eng.Frame();
        }
    }
    bool BannerUp() const {
        auto* ads = eng.FindService<engine::HouseAdService>();
        return ads && ads->bannerVisible();
    }

    // Every control under one of `roots` that is not wholly out of the window (slid away) must be
    // whole, uncovered and pressable with the mouse. Returns how many were checked.
    int CheckControls(const std::vector<std::string>& roots) {
        const Vec2 screen = engine::Canvas::screenSize();
        int checked = 0;
        for (const engine::ControlView& c : engine::UsableControls(*eng.FindService<engine::UIEventSystem>())) {
            // The added slash lets a root match at the very start of a path and ties it to the
            // beginning of an object name. The end is left open, so a longer name that starts with
            // the root matches too.
            const std::string path = "/" + c.path;
            bool mine = false;
            for (const std::string& r : roots) mine = mine || path.find("/" + r) != std::string::npos;
            // Touching an edge from outside counts as away. In a 1280 wide window a control whose
            // left edge is at 1280 is skipped, while one spanning 1270 to 1320 is still checked
            // and has to pass onScreen.
            const bool away = c.rect.xMax() <= 0 || c.rect.yMax() <= 0 || c.rect.xMin() >= screen.x || c.rect.yMin() >= screen.y;
            if (!mine || away) continue;
            ++checked;
            EXPECT_TRUE(c.onScreen) << c.path << " cut off at " << c.rect.x << "," << c.rect.y << " " << c.rect.width
                                    << "x" << c.rect.height;
            EXPECT_TRUE(c.reachable) << c.path << " is covered";
            // A press on a covered control would go to whatever lies over it, so the failure above
            // is enough.
            if (!c.reachable) continue;
            // Press with the mouse, slide off and let go: the press lands, no click fires.
            engine::Ref<Button> b(c.button);
            input->SetMouse(c.rect.center());
            input->SetMouseButton(0, true);
            eng.Frame();
            // The Ref is tested first because a frame has run since it was taken.
            EXPECT_TRUE(b && b->isPressed()) << c.path << " does not take a press at its centre";
            // The pointer leaves in a frame of its own before the button is released. Letting go
            // over the control would click it and could change the screen in the middle of the
            // walk.
            input->SetMouse({-100, -100});
            eng.Frame();
            input->SetMouseButton(0, false);
            eng.Frame();
        }
        return checked;
    }
};

// A null open means the screen is already up when its row begins; a null close leaves it up for
// the next row.
struct Screen {
    const char* name;
    std::function<void()> open;   // from the previous screen
    std::vector<std::string> roots;          // where this screen's controls live
    std::function<void()> close;  // back to where the next row starts, if needed
};

TEST_P(ScreenWalk, EveryControlIsWholeUncoveredAndTakesAPress) {
    // Stays null until the controls popup row has loaded the mission scene. The later rows capture
    // it by reference, so they see the value set then and not the null it holds while the table is
    // built.
    UIManager* hud = nullptr;
    const Screen screens[] = {
        {"splash", [this] { eng.LoadSceneNow(content::kSplashScene); }, {"SplashCanvas"}, nullptr},
        {"daily bonus on the first visit", [this] {
             Click("TapArea");
             WaitForScene(content::kMainMenuScene);
             WaitForActive("DailyBonusPopUp");
         }, {"DailyBonusPopUp"}, [this] { Click("DailyBonusCloseButton"); }},
        {"main menu", nullptr, {"MainScreen"}, nullptr},
        {"quit panel", [this] { Click("ExitButton"); }, {"QuitPanel"}, [this] { Click("NoButton"); }},
        {"settings", [this] { Click("SettingsButton"); }, {"SettingsPanel"},
         [this] { Click("SettingsBackButton"); }},
        {"free cash", [this] { Click("FreeCashButton"); }, {"FreeCashPopUp"},
         [this] { Click("FreeCashCloseButton"); }},
        {"mode choice", [this] { Click("PlayButton"); }, {"MissionModes"}, nullptr},
        {"level picker", [this] {
             Click("EasyModeButton");
             Frames(40);
             Click("LevelButton1");
         }, {"LevelPanel"}, nullptr},
        {"garage, cars and paint", [this] { Click("LevelPlayButton"); }, {"VehicleSelectionUI"}, nullptr},
        {"purchase popup, too little cash", [this] {
             // The same buy button opens both purchase popups; the cash written just before the
             // click decides which one appears.
             engine::Prefs::SetInt(PrefKeys::TotalCash, 0);
             Click("ColorBuyButton1");
         }, {"PurchasePopUp"}, [this] { Click("PurchaseBackButton"); }},
        {"purchase popup, enough cash", [this] {
             engine::Prefs::SetInt(PrefKeys::TotalCash, 100000);
             Click("ColorBuyButton1");
         }, {"PurchasePopUp"}, [this] { Click("PurchaseNoButton"); }},
        {"no energy", [this] {
             engine::Prefs::SetFloat(PrefKeys::Energy, 0);
             Click("GarageContinueButton");
         }, {"NoEnergyPopUp"}, [this] {
             Click("CloseEnergyButton");
             // Energy goes back up because the next row presses GarageContinueButton again and
             // this time has to reach the mission.
             engine::Prefs::SetFloat(PrefKeys::Energy, 10);
         }},
        {"first mission's controls popup", [this, &hud] {
             Click("GarageContinueButton");
             WaitForScene(content::kGamePlayScene);
             hud = engine::FindObjectOfType<UIManager>();
         }, {"ControlSettings"}, [this] { Click("TiltBtn"); }},
        {"mission HUD, tilt", nullptr, {"MissionHUD"}, nullptr},
        {"mission HUD, buttons", [this] {
             Click("SettingsBtn");
             Frames(5);
             Click("ButtonsBtn");
         }, {"MissionHUD"}, nullptr},
        {"pause", [this] { Click("PauseBtn"); }, {"PausePanel"}, nullptr},
        {"controls popup from pause", [this] { Click("ControlsBtn"); }, {"ControlSettings"}, [this] {
             Click("ButtonsBtn");
             Click("ResumeBtn");
         }},
        {"crash popup", [&hud] { hud->WatchVideoPopUpShow(); }, {"CrashPopUp"},
         [&hud] { hud->crashPopUp->SetActive(false); }},
        {"game over", [&hud] { hud->GameOver(); }, {"GameOverPanel"}, [&hud] {
             // The panel is hidden by hand and time set running again, since the next row carries
             // on with the same mission and HUD.
             hud->gameOver->SetActive(false);
             engine::Time::SetTimeScale(1);
         }},
        {"level complete", [&hud] { hud->LevelComplete(); }, {"LevelCompletePanel"}, nullptr},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(::testing::Message() << s.name << " at " << GetParam().w << "x" << GetParam().h);
        if (s.open) s.open();
        if (HasFatalFailure()) return;
        Frames(40);  // popups grow in, panels slide in, the banner arrives
        DismissAds();
        Frames(2);
        // Without the banner the check for covered controls would prove less than it claims, so
        // its absence ends the test.
        ASSERT_TRUE(BannerUp());
        // A misspelt or renamed root would match nothing and pass silently; the count catches
        // that.
        EXPECT_GT(CheckControls(s.roots), 0) << "no controls found";
        if (s.close) s.close();
        if (HasFatalFailure()) return;
        Frames(20);
    }
}

// The generator names each case after its size, such as 1280x720, so two entries of the same size
// would clash.
INSTANTIATE_TEST_SUITE_P(Shapes, ScreenWalk,
                         ::testing::Values(Shape{1280, 720}, Shape{1920, 1080}, Shape{1280, 576}, Shape{960, 720},
                                           Shape{2560, 1080}, Shape{800, 600}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

}  // namespace
