/*
 * Runs the game's real scenes on a headless engine and follows the player from the splash screen
 * through the menu into the game. Tests find objects by name, click them, step frames and then
 * look at the active scene and the list of loaded scenes. Object names in the scenes are therefore
 * part of what is tested. LoadSceneNow puts a scene in place at once, while loads the game asks
 * for itself are given frames to happen.
 */
#include "content/scenes/scene_registry.h"
#include "content/scenes/splash_scene.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/ads_link.h"
#include "game/core/constants.h"
#include "game/core/loading.h"
#include "game/core/quit_ui_controller.h"
#include "game/core/sound_controller.h"
#include "game/core/splash_ui.h"
#include "spine_fixture.h"

using namespace game;

using engine::GameObject;

namespace {

class SceneFlow : public SpineTest {
protected:
    // The base constructor has already installed the core services when the scenes are registered.
    SceneFlow() { content::RegisterGameScenes(eng); }

    // Any object of the loaded scenes by name, inactive ones included.
    GameObject* Obj(const std::string& name) const {
        // When several objects share a name, the first one in the engine's order is returned.
        for (GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        return nullptr;
    }
    template <class T>
    T* Comp(const std::string& objectName) const {
        // Null when either the object or the component is missing.
        GameObject* o = Obj(objectName);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // The object is used without a null check, so the name must exist in a loaded scene.
    bool Click(const std::string& name) { return engine::UIEventSystem::Click(*Obj(name)); }
    // Frames until the active scene is `scene`; how many it took (-1 if not within `limit`).
    int FramesUntil(const std::string& scene, int limit) {
        // Counting starts at 1: a scene that becomes active during the first frame gives 1, not 0.
        for (int i = 1; i <= limit; ++i) {
            eng.Frame();
            if (eng.activeScene().name == scene) return i;
        }
        return -1;
    }
    std::string MenuMusic() const { return "menu_music"; }
};

// Stands in for the ads facade and records the calls in order. It is both the component and the
// link, so the same object is passed twice to Register.
struct FakeAds final : engine::Component, AdsFacadeLink {
    WW_COMPONENT(FakeAds)
    std::vector<std::string> calls;
    void OnLoading() override { calls.push_back("OnLoading"); }
    void ShowBanner() override { calls.push_back("ShowBanner"); }
};

}  // namespace

TEST_F(SceneFlow, ScenesAreRegisteredInBuildOrder) {
    EXPECT_EQ(eng.SceneIndex("Splash"), 0);
    EXPECT_EQ(eng.SceneIndex("MainMenu"), 1);
    EXPECT_EQ(eng.SceneIndex("GamePlay"), 2);
}

// A scene must set its whole look itself and not rely on what the last one left behind. Each of
// the three scenes is loaded after each of the three, itself included, which makes nine pairs.
TEST_F(SceneFlow, EachSceneHasItsOwnLookAndPicturesWhateverCameBefore) {
    struct Look {
        float ambient;
        bool fog;
        float fogEnd;
        std::vector<std::string> pictures;
        // Exact comparison of the floats is right here, since both values are set by the same
        // scene code.
        bool operator==(const Look&) const = default;
    };
    auto load = [&](const char* scene) {
        eng.LoadSceneNow(scene);
        Frames(1);
        using R = engine::RenderSettings;
        return Look{R::ambientIntensity, R::fog, R::fogEndDistance, engine::SpriteLibrary::ScenePictures()};
    };
    const char* scenes[] = {"Splash", "MainMenu", "GamePlay"};
    for (const char* scene : scenes) {
        // Clears what the previous round of the outer loop left, so that the direct load is a true
        // baseline.
        engine::RenderSettings::Reset();  // a fresh process
        engine::SpriteLibrary::Clear();
        const Look direct = load(scene);
        EXPECT_FALSE(direct.pictures.empty()) << scene;
        for (const char* before : scenes) {
            SCOPED_TRACE(std::string(before) + " then " + scene);
            load(before);
            const Look after = load(scene);
            EXPECT_TRUE(after == direct);
            // The lists are already part of the comparison above; comparing them again makes a
            // failure print their names.
            EXPECT_EQ(after.pictures, direct.pictures);
        }
    }
}

// The pointer kept in `first` must stay the controller through two menu loads. Any copy a menu
// scene brings along has to be gone two frames later.
TEST_F(SceneFlow, OneSoundControllerSurvivesMenuReloadsStillPlaying) {
    eng.LoadSceneNow("Splash");
    Frames(2);
    SoundController* first = engine::FindObjectOfType<SoundController>();
    ASSERT_NE(first, nullptr);
    auto* source = first->GetComponent<engine::AudioSource>();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->clip->name(), MenuMusic());

    for (int visit = 0; visit < 2; ++visit) {
        engine::SceneManager::LoadScene("MainMenu");
        Frames(2);
        auto all = engine::FindObjectsOfType<SoundController>();
        ASSERT_EQ(all.size(), 1u) << "visit " << visit;
        EXPECT_EQ(all[0], first);
        EXPECT_TRUE(source->isPlaying());
        EXPECT_EQ(source->clip->name(), MenuMusic());
    }
    // The menu is loaded twice on purpose, even though it is already active the second time. With
    // the splash that makes three loads, which matches the three music plays counted below.
    EXPECT_EQ(eng.loadedSceneNames(), (std::vector<std::string>{"Splash", "MainMenu", "MainMenu"}));
    // The menu start asks for the music again; the copies never played anything.
    EXPECT_EQ(Plays(MenuMusic()), 3);
    for (const auto& e : audio->Log()) EXPECT_EQ(e.objectName, "SoundController");
    ASSERT_EQ(first->GreetingSoundsList.size(), 3u);
    EXPECT_EQ(first->CrashSoundsList.size(), 3u);
    EXPECT_EQ(first->TrafficSoundsList.size(), 3u);
}

// The first tap sets isSceneClicked, hides the hint and asks for the menu; the flag is what makes
// later taps harmless.
TEST_F(SceneFlow, SplashTapLeavesOnceForTheMenu) {
    eng.LoadSceneNow("Splash");
    eng.Frame();
    GameObject* hint = Obj("TapHint");
    auto* text = Comp<engine::Text>("Loading_txt");
    ASSERT_TRUE(Click("TapArea"));
    EXPECT_FALSE(hint->activeSelf());
    EXPECT_EQ(text->text, "Loading...");
    EXPECT_TRUE(Comp<SplashUI>("SplashFlow")->isSceneClicked);

    // A second tap in the same frame changes nothing.
    hint->SetActive(true);
    // Hint and text are put back to a state that a handled tap would change. If both stay as they
    // are, the tap was ignored, although Click still returns true.
    text->text = "";
    ASSERT_TRUE(Click("TapArea"));
    EXPECT_TRUE(hint->activeSelf());
    EXPECT_EQ(text->text, "");

    eng.Frame();
    EXPECT_EQ(eng.activeScene().name, "MainMenu");
    // Extra frames give a second load time to show up in the list, should one have been requested.
    Frames(3);
    EXPECT_EQ(eng.loadedSceneNames(), (std::vector<std::string>{"Splash", "MainMenu"}));
}

// The background painted on a worker while the window opens is the one painted on first draw,
// and only the next splash takes it: a later one paints its own.
TEST_F(SceneFlow, SplashBackgroundPaintedAheadIsTheSamePicture) {
    // Loads the splash scene afresh each time and paints its background if that has not happened
    // yet. The result is null when the picture is not found.
    auto background = [&] {
        eng.LoadSceneNow("Splash");
        auto tex = engine::SpriteLibrary::Find("splash_background");
        if (tex) tex->Paint();
        return tex;
    };
    // The order matters: the first picture is made before any work ahead has begun, the second may
    // take the worker's result, and the third comes after that result has been used up.
    const auto lazy = background();
    content::StartPaintingSplash();
    const auto ahead = background();
    const auto again = background();
    ASSERT_TRUE(lazy && ahead && again);
    // Without this, two pictures that both failed to paint would compare equal and the test would
    // pass.
    ASSERT_TRUE(lazy->valid());
    EXPECT_EQ(ahead->width, lazy->width);
    EXPECT_TRUE(ahead->pixels == lazy->pixels);
    EXPECT_TRUE(again->pixels == lazy->pixels);
}

// Real time: a stopped clock (time scale 0) must not hold the player on the splash screen.
TEST_F(SceneFlow, SplashSequenceGrowsTheLogoAtTwoSecondsAndLeavesAtFive) {
    eng.LoadSceneNow("Splash");
    eng.SetTimeScale(0);
    auto* grow = Comp<engine::TweenScale>("SplashImage");
    ASSERT_NE(grow, nullptr);
    double grewAt = -1, leftAt = -1;
    // The limit of 400 frames ends the loop if the splash never leaves. Once the growth has been
    // seen, `grow` is not read again, so the loop doesn't touch a splash object after the menu has
    // taken over.
    for (int i = 0; i < 400 && leftAt < 0; ++i) {
        eng.Frame();
        if (grewAt < 0 && grow && grow->enabled()) grewAt = eng.realtimeSinceStartup();
        if (eng.activeScene().name == "MainMenu") leftAt = eng.realtimeSinceStartup();
    }
    // Times are noticed at the end of a frame, so they can be slightly late; the tolerances allow
    // for that.
    EXPECT_NEAR(grewAt, 2.0, 0.02);
    EXPECT_NEAR(leftAt, 5.0, 0.04);
    EXPECT_EQ(eng.loadedSceneNames(), (std::vector<std::string>{"Splash", "MainMenu"}));
}

// The bar gains 0.01 with each frame the panel is shown, so it takes 100 frames to fill.
TEST_F(SceneFlow, LoadingBarFillsInAHundredFramesThenLoadsGamePlay) {
    eng.LoadSceneNow("MainMenu");
    eng.Frame();
    UIControllerState::SelectedLevel = 7;
    // The garage's Continue shows the loading panel; here it is shown directly.
    Obj("LoadingPanel")->SetActive(true);
    auto* bar = Comp<engine::Image>("ProgressBar");
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.0f);

    eng.Frame();
    EXPECT_EQ(Comp<engine::Text>("LevelNo")->text, "level # 7");
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.01f);
    // The leading 1 is the frame already run above, which took the bar to 0.01; 99 more follow.
    int frames = 1 + FramesUntil("GamePlay", 200);
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(eng.loadedSceneNames(), (std::vector<std::string>{"MainMenu", "GamePlay"}));
}

// Showing the panel sets isProgBarStart at once, before any frame. As the bar is filled
// beforehand, the very next frame finds it full and loads the game.
TEST_F(SceneFlow, FullBarLoadsOnTheNextFrame) {
    eng.LoadSceneNow("MainMenu");
    eng.Frame();
    Comp<engine::Image>("ProgressBar")->SetFillAmount(1.0f);
    Obj("LoadingPanel")->SetActive(true);
    EXPECT_TRUE(Comp<Loading>("LoadingPanel")->isProgBarStart);
    eng.Frame();
    EXPECT_EQ(eng.activeScene().name, "GamePlay");
}

// Goes through the three states of the facade: never registered, registered and destroyed. The
// button must work in all of them.
TEST_F(SceneFlow, ContinueClicksAndCallsTheAdsFacadeOnlyWhenPresent) {
    eng.LoadSceneNow("MainMenu");
    eng.Frame();
    Obj("LoadingPanel")->SetActive(true);
    eng.Frame();
    ASSERT_TRUE(Click("ContinueButton"));  // no facade: click only
    EXPECT_EQ(OneShots("button_click"), 1);

    auto* ads = engine::CreateObject("Ads")->AddComponent<FakeAds>();
    AdsFacadeLink::Register(*ads, *ads);
    // With the sound off, the facade must still be called; just the click goes silent, so its
    // count stays at 1.
    Constants::setSound(1);
    ASSERT_TRUE(Click("ContinueButton"));
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"OnLoading", "ShowBanner"}));
    EXPECT_EQ(OneShots("button_click"), 1);  // sound is off now

    // The frame lets the destruction take effect before the link is asked. After that `ads` must
    // no longer be used.
    engine::Destroy(&ads->gameObject());
    eng.Frame();
    EXPECT_EQ(AdsFacadeLink::Instance(), nullptr);  // destroyed counts as absent
    ASSERT_TRUE(Click("ContinueButton"));
}

TEST_F(SceneFlow, QuitPanelYesQuitsNoReleasesAssetsAndBothClick) {
    eng.LoadSceneNow("MainMenu");
    eng.Frame();
    ASSERT_TRUE(Click("ExitButton"));
    eng.Frame();
    // Drops the click of the first ExitButton press, which is why the total at the end is three
    // and not four.
    audio->ClearLog();
    engine::log::Capture cap;
    ASSERT_TRUE(Click("NoButton"));
    EXPECT_TRUE(cap.Contains("UnloadUnusedAssets"));
    EXPECT_FALSE(Obj("QuitPanel")->activeSelf());
    EXPECT_FALSE(eng.quitRequested());
    ASSERT_TRUE(Click("ExitButton"));
    eng.Frame();
    ASSERT_TRUE(Click("YesButton"));
    EXPECT_TRUE(eng.quitRequested());
    EXPECT_EQ(OneShots("button_click"), 3);  // no, exit, yes
}

// No scene is loaded, so there is no controller to play the click. Both buttons must cope with
// that, and YesPressed must still reach the quit request.
TEST_F(SceneFlow, QuitWithoutASoundControllerStillQuits) {
    auto* quit = engine::CreateObject("Quit")->AddComponent<QuitUIController>();
    eng.Frame();
    quit->NoPressed();
    quit->YesPressed();
    EXPECT_TRUE(eng.quitRequested());
}
