// The "MainMenu" scene as a player goes through it: mode, level, garage, Continue, loading.
#include "content/cars/car_catalogue.h"
#include "content/scenes/scene_registry.h"
#include "engine/platform/build_settings.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/menu/free_cash_popup.h"
#include "game/menu/main_menu.h"
#include "menu_fixture.h"

using namespace game;

using engine::GameObject;
using engine::Prefs;

namespace {

// Loads the registered menu scene and drives it by object name, so renaming an object in the scene
// breaks the tests that look it up. Clicks go through the UI event system, which lets a test also
// prove that a button cannot be pressed.
class MenuScene : public MenuTest {
protected:
    MenuScene() {
        // Scenes are loaded by name, so they must be registered before the load below.
        content::RegisterGameScenes(eng);
        eng.LoadSceneNow("MainMenu");
        Frames(1);
    }
    // Any object of the scene by name, inactive ones included.
    GameObject* Obj(const std::string& name) const {
        for (GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        // Records a failure without ending the test; Click turns the null into false.
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    int CountNamed(const std::string& name) const {
        int n = 0;
        for (GameObject* o : eng.AllObjects()) n += o->name == name ? 1 : 0;
        return n;
    }
    // Takes the parents into account, so an object inside a hidden panel counts as inactive.
    bool Active(const std::string& name) const { return Obj(name)->activeInHierarchy(); }
    // Gives false when the press is not accepted, as with a locked level or the Continue button
    // for a locked car.
    bool Click(const std::string& name) {
        GameObject* o = Obj(name);
        return o && engine::UIEventSystem::Click(*o);
    }
    // Leads from the main screen to the garage. It returns void because the ASSERT macros need
    // that, and a failed one leaves only this helper, not the calling test. The 30-frame waits
    // give the mode buttons time to slide before the next tap.
    void OpenGarage(int mode, int level) {
        ASSERT_TRUE(Click("PlayButton"));
        Frames(30);
        ASSERT_TRUE(Click(mode == 1 ? "EasyModeButton" : mode == 2 ? "MediumModeButton" : "HardModeButton"));
        Frames(30);
        ASSERT_TRUE(Click("LevelButton" + std::to_string(level)));
        ASSERT_TRUE(Click("LevelPlayButton"));
        Frames(2);
    }
};

TEST_F(MenuScene, FromPlayThroughModeLevelAndGarageIntoTheMission) {
    EXPECT_TRUE(Active("MainScreen"));
    EXPECT_EQ(Obj("TotalCash")->GetComponent<engine::Text>()->text, "0");
    ASSERT_TRUE(Click("PlayButton"));
    EXPECT_FALSE(Active("MainScreen"));
    Frames(40);
    // The tolerance of one unit leaves room for the tween not landing exactly on its end.
    EXPECT_NEAR(Obj("MediumModeButton")->transform.localPosition().x, 0.0f, 1.0f);  // slid in

    ASSERT_TRUE(Click("MediumModeButton"));
    EXPECT_EQ(UIController::SelectedMissionMode, 2);
    EXPECT_TRUE(Active("LevelPanel"));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(2)), 1);
    Frames(40);
    EXPECT_LT(Obj("MediumModeButton")->transform.localPosition().x, -1000.0f);  // slid out
    // Only level 1 is open in a new mode, so this press is refused and must not bring up the play
    // button checked next.
    EXPECT_FALSE(Click("LevelButton2"));  // locked
    EXPECT_FALSE(Active("LevelPlayButton"));
    ASSERT_TRUE(Click("LevelButton1"));
    // Level 1 of mode 2 has two tasks, so the second marker is on and the third is off.
    EXPECT_TRUE(Active("TaskMarker2"));
    EXPECT_FALSE(Active("TaskMarker3"));

    ASSERT_TRUE(Click("LevelPlayButton"));
    Frames(1);
    EXPECT_FALSE(Active("LevelPanel"));
    EXPECT_TRUE(Active("VehicleSelectionUI"));
    EXPECT_TRUE(Active("GarageShowroom"));
    EXPECT_FALSE(Active("MainCamera"));
    EXPECT_TRUE(Active("Hatchback"));
    EXPECT_FALSE(Active("Saloon"));
    // The test never writes energy: a new player has a full bar of 10 by the time the garage is
    // open.
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::Energy), 10.0f);

    // Set to something other than 1, so the reset made by Continue can be seen.
    UIController::LevelStar = 3;
    ASSERT_TRUE(Click("GarageContinueButton"));
    // Starting a mission costs one unit: 10 - 1 = 9.
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::Energy), 9.0f);
    EXPECT_EQ(UIController::LevelStar, 1);
    EXPECT_TRUE(Active("LoadingPanel"));
    EXPECT_FALSE(Active("GarageShowroom"));
    Frames(2);
    EXPECT_EQ(Obj("LevelNo")->GetComponent<engine::Text>()->text, "level # 1");
    // The loading time is not fixed, so frames run until the scene changes, at most 120. The check
    // after the loop fails if that was not enough.
    for (int i = 0; i < 120 && eng.activeScene().name != "GamePlay"; ++i) eng.Frame();
    EXPECT_EQ(eng.activeScene().name, "GamePlay");
}

// Walks the screens in reverse: garage, levels, modes, main screen. Each Back must restore what
// the way in had hidden, including the main camera.
TEST_F(MenuScene, BackButtonsReturnToThePreviousScreen) {
    OpenGarage(1, 1);
    ASSERT_TRUE(Click("GarageBackButton"));
    EXPECT_FALSE(Active("VehicleSelectionUI"));
    EXPECT_FALSE(Active("GarageShowroom"));
    EXPECT_TRUE(Active("MainCamera"));
    EXPECT_TRUE(Active("LevelPanel"));
    ASSERT_TRUE(Click("LevelBackButton"));
    EXPECT_FALSE(Active("LevelPanel"));
    // The mode buttons need time to slide back in before their position is checked.
    Frames(40);
    EXPECT_NEAR(Obj("EasyModeButton")->transform.localPosition().x, 0.0f, 1.0f);
    ASSERT_TRUE(Click("ModesBackButton"));
    EXPECT_TRUE(Active("MainScreen"));
}

TEST_F(MenuScene, GarageSellsAColourOnlyForItsFullPrice) {
    OpenGarage(1, 1);
    // One short of the price of 3000, so the purchase panel offers only the way back and the
    // balance stays as it was.
    Prefs::SetInt(PrefKeys::TotalCash, 2999);
    ASSERT_TRUE(Click("ColorBuyButton4"));
    Frames(1);
    EXPECT_TRUE(Active("PurchaseBackButton"));
    EXPECT_FALSE(Active("PurchaseYesButton"));
    ASSERT_TRUE(Click("PurchaseBackButton"));
    EXPECT_EQ(Constants::GetTotalCash(), 2999);

    Prefs::SetInt(PrefKeys::TotalCash, 3000);
    ASSERT_TRUE(Click("ColorBuyButton4"));
    ASSERT_TRUE(Click("PurchaseYesButton"));
    // 3000 - 3000 = 0: the exact price is enough and is taken in full.
    EXPECT_EQ(Constants::GetTotalCash(), 0);
    // The balance on screen follows the stored value on a later frame, not within the click.
    Frames(1);
    EXPECT_EQ(Obj("TotalCash")->GetComponent<engine::Text>()->text, "0");
    EXPECT_FALSE(Active("ColorBuyButton4"));
    ASSERT_TRUE(Click("ColorSwatch4"));
    // The swatch number is stored unchanged and also serves as the index into the car colours
    // below.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::SelectedVehicleColor), 4);
    // The paint shown is the one the mission will put on the car for that index.
    auto* body = Obj("Hatchback")->transform.Find("Body")->gameObject().GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(body->sharedMaterial()->color, content::CarColors()[4]);

    // Moves from the Hatchback to a car that is still locked. Its price of 10000 is shown, and the
    // balance is 0 by now.
    ASSERT_TRUE(Click("LeftArrow"));
    EXPECT_TRUE(Active("Sports"));
    EXPECT_TRUE(Active("CenterLock"));
    EXPECT_FALSE(Click("GarageContinueButton"));  // a locked car cannot start a level
    EXPECT_EQ(Obj("VehiclePrice")->GetComponent<engine::Text>()->text, "10000");
}

TEST_F(MenuScene, OutOfEnergyShowsTheMessageAndCloseBringsTheCarsBack) {
    // Written before the garage opens: a stored zero must count as an empty bar and not be
    // replaced by the full bar of a new player.
    Prefs::SetFloat(PrefKeys::Energy, 0);
    OpenGarage(3, 1);
    ASSERT_TRUE(Click("GarageContinueButton"));
    EXPECT_TRUE(Active("NoEnergyPopUp"));
    EXPECT_FALSE(Active("CarsPanel"));
    EXPECT_FALSE(Active("LoadingPanel"));
    ASSERT_TRUE(Click("CloseEnergyButton"));
    EXPECT_TRUE(Active("CarsPanel"));
    // Brings the message up again, so its video button can be tried as well as its close button.
    ASSERT_TRUE(Click("GarageContinueButton"));
    ASSERT_TRUE(Click("WatchVideoButton"));  // no facade in this run: no video follows
    EXPECT_FALSE(Active("NoEnergyPopUp"));
    EXPECT_FALSE(Active("LoadingPanel"));
    EXPECT_TRUE(Active("CarsPanel"));
    // Left with the message up, the garage opens on the vehicles again, and Continue asks again.
    ASSERT_TRUE(Click("GarageContinueButton"));
    ASSERT_TRUE(Active("NoEnergyPopUp"));
    ASSERT_TRUE(Click("GarageBackButton"));
    Frames(30);
    // The level chosen earlier is still selected after Back, so play can be tapped without
    // choosing it again.
    ASSERT_TRUE(Click("LevelPlayButton"));
    Frames(2);
    EXPECT_TRUE(Active("CarsPanel"));
    EXPECT_FALSE(Active("NoEnergyPopUp"));
    ASSERT_TRUE(Click("GarageContinueButton"));
    EXPECT_TRUE(Active("NoEnergyPopUp"));
    // The earlier tap on this button must not have left it hidden for the next time the message
    // opens.
    EXPECT_TRUE(Active("WatchVideoButton"));
}

TEST_F(MenuScene, FreeCashSettingsPolicyAndQuit) {
    // Loads the project's own settings file, because the links checked near the end come from it.
    engine::BuildSettings::Use(engine::BuildSettings::Load(std::string(WW_SOURCE_DIR) + "/config/wrenchway.toml"));
    ASSERT_TRUE(Click("FreeCashButton"));
    // The second tap comes while the pop-up is open and must not create another, hence the count
    // of one below.
    ASSERT_TRUE(Click("FreeCashButton"));
    Frames(1);
    EXPECT_EQ(engine::FindObjectsOfType<FreeCashPopUp>().size(), 1u);
    EXPECT_FALSE(Active("FreeCashWatchButton"));  // no video without the facade
    ASSERT_TRUE(Click("FreeCashCloseButton"));
    // A destroyed object is gone only after a frame has run, so the count is taken after it.
    Frames(1);
    EXPECT_TRUE(engine::FindObjectsOfType<FreeCashPopUp>().empty());
    ASSERT_TRUE(Click("FreeCashButton"));
    Frames(1);
    EXPECT_EQ(engine::FindObjectsOfType<FreeCashPopUp>().size(), 1u);

    ASSERT_TRUE(Click("SettingsButton"));
    Frames(1);
    // The key is already present with 0, since a missing one would read as -1; the switch turns it
    // into 1.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound, -1), 0);
    ASSERT_TRUE(Click("SoundSwitch"));
    ASSERT_TRUE(Click("ButtonsBox"));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound), 1);
    EXPECT_EQ(Constants::GetVehicleControl(), "buttons");
    // Picture detail steps down to Auto and wraps back to full size; the button shows the kept step.
    auto* detail = Obj("RenderScaleButton")->GetComponentInChildren<engine::Text>(true);
    EXPECT_EQ(detail->text, "100%");
    // Five steps make a full circle back to 100%. The sixth tap stops at 85%, so the stored value
    // checked below differs from the starting one.
    for (const char* step : {"85%", "70%", "50%", "Auto", "100%", "85%"}) {
        ASSERT_TRUE(Click("RenderScaleButton"));
        EXPECT_EQ(detail->text, step);
    }
    EXPECT_FLOAT_EQ(Prefs::GetFloat(PrefKeys::RenderScale), 0.85f);
    ASSERT_TRUE(Click("SettingsBackButton"));
    EXPECT_FALSE(Active("SettingsPanel"));

    ASSERT_TRUE(Click("PrivacyPolicyButton"));
    ASSERT_TRUE(Click("YoutubeButton"));
    EXPECT_EQ(engine::Platform::OpenedURLs(),
              (std::vector<std::string>{"https://korbel.example/privacy-policy", "https://www.youtube.com/@wrenchwaygame"}));

    ASSERT_TRUE(Click("ExitButton"));
    EXPECT_TRUE(Active("QuitPanel"));
    ASSERT_TRUE(Click("YesButton"));
    Frames(1);
    EXPECT_TRUE(eng.quitRequested());
    EXPECT_TRUE(Prefs::HasKey(PrefKeys::NowDate));
    // The settings are shared by the whole process, so an empty set is put back for the tests that
    // follow.
    engine::BuildSettings::Use({});
}

}  // namespace
