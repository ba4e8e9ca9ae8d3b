/*
 * Checks the menu controller on a hand-built object: the balances it shows, its single free cash
 * pop-up, the direction of the mode buttons, the social links and the stored quit time. The
 * fixture runs no frame, so a test can write preferences first and then start the controller with
 * Frames(1). Later frames refresh the texts and complete destruction and quitting, which is why
 * many checks come after another frame.
 */
#include <chrono>

#include "engine/platform/build_settings.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/menu/main_menu.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

class MainMenuTest : public MenuTest {
protected:
    MainMenuTest() {
        sc = AddSoundController();
        menuObj = engine::CreateObject("MainMenu");
        menu = menuObj->AddComponent<UIController>();
        menu->totalCash = engine::CreateObject("Cash", menuObj)->AddComponent<engine::Text>();
        menu->totalScore = engine::CreateObject("Score", menuObj)->AddComponent<engine::Text>();
        // The menu copies this template each time the pop-up opens. The offset and the single
        // child let a test check that both are carried over to the copy.
        auto* popUp = eng.CreateTemplate("FreeCashPopUp");
        popUp->transform.SetLocalPosition({0, -40, 0});
        engine::CreateObject("Close", popUp);
        menu->freeCash = popUp;
        modes = engine::CreateObject("ModeButtons", menuObj)->AddComponent<engine::TweenPosition>();
        // Switched off, so a test can see that pressing a mode turns the tween on.
        modes->SetEnabled(false);
        menu->missionModeAnim = {modes};
    }
    int Children() const { return menuObj->transform.childCount(); }

    SoundController* sc = nullptr;
    engine::GameObject* menuObj = nullptr;
    UIController* menu = nullptr;
    engine::TweenPosition* modes = nullptr;
};

TEST_F(MainMenuTest, StartShowsBalancesPlaysMusicAndClearsTheStoredDeathFlag) {
    // Checked before the first frame: these are the reset values of the statics, not something the
    // controller's start sets.
    EXPECT_EQ(UIController::SelectedMissionMode, 1);
    EXPECT_EQ(UIController::SelectedLevel, 1);
    EXPECT_EQ(UIController::LevelStar, 1);
    // Written before the first frame, so the values are in place when the controller starts.
    Prefs::SetInt(PrefKeys::TotalCash, 1250);
    Prefs::SetInt(PrefKeys::TotalScore, 77);
    Prefs::SetInt(PrefKeys::IsPlayerDieOnce, 1);
    Frames(1);
    EXPECT_EQ(menu->totalCash->text, "1250");
    EXPECT_EQ(menu->totalScore->text, "77");
    EXPECT_EQ(Prefs::GetInt(PrefKeys::IsPlayerDieOnce, -1), 0);
    EXPECT_EQ(audio->Count("menu", engine::AudioEvent::Kind::Play), 1);

    // 1250 - 250 = 1000. The menu is not told about the change; the next frame picks it up.
    Constants::ConsumeTotalCash(250);  // a purchase or a reward elsewhere on the screen
    Frames(1);
    EXPECT_EQ(menu->totalCash->text, "1000");
}

TEST_F(MainMenuTest, FreeCashOpensOnePopupAtATime) {
    Frames(1);
    // Only the difference from this count matters, so the fixture may gain children without
    // breaking the test.
    const int before = Children();
    menu->FreeCashBtnClicked();
    menu->FreeCashBtnClicked();  // already open: only the click
    EXPECT_EQ(Children(), before + 1);
    EXPECT_EQ(Clicks(), 2);
    ASSERT_TRUE(menu->PopUpObj);
    EXPECT_EQ(menu->PopUpObj->transform.parent(), &menuObj->transform);
    EXPECT_EQ(menu->PopUpObj->transform.localPosition(), engine::Vec3(0, -40, 0));
    EXPECT_EQ(menu->PopUpObj->transform.childCount(), 1);

    engine::Destroy(menu->PopUpObj.get());  // the popup's own close
    // Destruction takes effect during the frame. After it the reference reads as empty, which
    // allows the pop-up to open again.
    Frames(1);
    EXPECT_FALSE(menu->PopUpObj);
    menu->FreeCashBtnClicked();
    EXPECT_TRUE(menu->PopUpObj);
    EXPECT_EQ(Children(), before + 1);
}

TEST_F(MainMenuTest, ModeButtonsMoveOutOnAModeAndBackInOtherwise) {
    Frames(1);
    menu->PressedMissionMode(3);  // no level picker in this scene: still selects and moves
    EXPECT_EQ(UIController::SelectedMissionMode, 3);
    EXPECT_TRUE(modes->enabled());
    EXPECT_FALSE(modes->isForward());
    menu->PlayTweenAnim(2);
    EXPECT_TRUE(modes->isForward());
}

TEST_F(MainMenuTest, SocialButtonsOpenOnlyTheThreeConfiguredNetworksExactly) {
    // Twitter has an address here on purpose: being configured is not enough for a network to be
    // opened.
    engine::BuildSettings::Use(engine::BuildSettings::Parse(R"(
[links.social]
facebook = "https://facebook.test/wrenchway"
youtube = "https://youtube.test/wrenchway"
discord = "https://discord.test/wrenchway"
twitter = "https://twitter.test/wrenchway"
)",
                                                            "test settings"));
    Frames(1);
    // Names must match exactly, including case, so only facebook, youtube and discord open a page,
    // in the order they were pressed.
    for (const char* n : {"facebook", "Facebook", "youtube", "twitter", "discord", "", "DISCORD"})
        menu->SocialMediaBtnClicked(n);
    EXPECT_EQ(engine::Platform::OpenedURLs(),
              (std::vector<std::string>{"https://facebook.test/wrenchway", "https://youtube.test/wrenchway",
                                        "https://discord.test/wrenchway"}));
    EXPECT_EQ(Clicks(), 0);
    engine::BuildSettings::Use({});
}

TEST_F(MainMenuTest, QuittingStoresTheQuitTime) {
    Frames(1);
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::NowDate));
    eng.Quit("test");
    // The quit time is written while the quit is carried out, so a frame must run before the key
    // is read.
    Frames(1);
    const std::string text = Prefs::GetString(PrefKeys::NowDate);
    ASSERT_FALSE(text.empty());
    const int64_t value = std::stoll(text);
    EXPECT_LT(value, 0);  // the local-time mark is the top bit
    // Clears only the top bit, going through an unsigned type so the mask works on the plain bit
    // pattern.
    const int64_t ticks = int64_t(uint64_t(value) & 0x7FFFFFFFFFFFFFFFULL);
    // Ticks are 100 nanoseconds long, 10000000 to a second, and the subtracted number is the tick
    // count at the start of Unix time. A value 20000000 above it gives 2 seconds.
    const int64_t unixSeconds = (ticks - 621355968000000000LL) / 10000000;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Five seconds of slack cover the time between storing the value and reading the clock here.
    EXPECT_NEAR(double(unixSeconds), double(now), 5.0);
}

}  // namespace
