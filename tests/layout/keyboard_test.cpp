// The game with the keyboard alone: the menu driven with the arrows and Enter, and a mission
// driven with the keys through the paint booth to delivery, paused and resumed with Escape.
#include <string>

#include "../mission/mission_fixture.h"
#include "app/autopilot.h"
#include "engine/ui/navigation.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"

using namespace game;

using engine::Key;

namespace {

class KeyboardPlay : public MissionTest {
protected:
    void Press(Key k) {
        input->SetKey(k, true);
        eng.Frame();
        input->SetKey(k, false);
        eng.Frame();
    }
    std::string Focused() const {
        engine::Button* b = eng.FindService<engine::MenuNavigation>()->focused();
        return b ? b->gameObject().name : "(none)";
    }
    bool Active(const std::string& name) const {
        for (engine::GameObject* o : eng.AllObjects())
            if (o->name == name && o->activeInHierarchy()) return true;
        return false;
    }
};

TEST_F(KeyboardPlay, ArrowKeysAndEnterTakeTheMenuThroughTheGarageIntoAMission) {
    eng.LoadSceneNow(content::kMainMenuScene);
    // A first visit shows the daily bonus over the menu: Escape closes it.
    for (int i = 0; i < 900 && !Active("DailyBonusPopUp"); ++i) eng.Frame();
    ASSERT_TRUE(Active("DailyBonusPopUp"));
    Frames(30);
    EXPECT_EQ(Focused(), "DailyBonusCloseButton");
    Press(Key::Escape);
    Frames(2);
    EXPECT_FALSE(Active("DailyBonusPopUp"));
    EXPECT_EQ(Focused(), "PlayButton");
    // Escape on the main screen asks to quit; Escape again keeps playing.
    Press(Key::Escape);
    EXPECT_TRUE(Active("QuitPanel"));
    Frames(20);
    EXPECT_EQ(Focused(), "NoButton");
    Press(Key::Escape);
    EXPECT_FALSE(Active("QuitPanel"));
    Frames(2);
    EXPECT_EQ(Focused(), "PlayButton");

    Press(Key::Return);
    Frames(40);
    EXPECT_EQ(Focused(), "EasyModeButton");
    Press(Key::DownArrow);
    EXPECT_EQ(Focused(), "MediumModeButton");
    Press(Key::UpArrow);
    Press(Key::Return);
    EXPECT_EQ(UIControllerState::SelectedMissionMode, 1);
    Frames(40);
    EXPECT_EQ(Focused(), "LevelButton1");
    Press(Key::Return);
    Frames(2);
    EXPECT_EQ(Focused(), "LevelPlayButton");
    Press(Key::Return);
    Frames(30);
    ASSERT_TRUE(Active("VehicleSelectionUI"));
    EXPECT_EQ(Focused(), "GarageContinueButton");
    // Back one panel and in again, then on to the mission.
    Press(Key::Escape);
    Frames(30);
    EXPECT_TRUE(Active("LevelPanel"));
    EXPECT_EQ(Focused(), "LevelPlayButton");
    Press(Key::Return);
    Frames(30);
    Press(Key::Return);
    for (int i = 0; i < 900 && eng.activeScene().name != content::kGamePlayScene; ++i) {
        if (Focused() == "ContinueButton") Press(Key::Return);
        eng.Frame();
    }
    EXPECT_EQ(eng.activeScene().name, content::kGamePlayScene);
    EXPECT_EQ(UIControllerState::SelectedLevel, 1);
}

TEST_F(KeyboardPlay, LevelOneOnTheKeysThroughThePaintBoothWithAnEscapePause) {
    engine::Prefs::SetInt(PrefKeys::ControlsPopUpOnceShow, 1);
    Constants::SetVehicleControl("buttons");  // keys steer in the buttons mode
    StartMission(1, 1);
    ASSERT_NE(hud, nullptr);
    wrenchway::AutopilotOptions o;
    o.missions = {{1, 1}};
    o.keyboard = true;
    o.quitWhenDone = false;
    wrenchway::Autopilot& bot = wrenchway::StartAutopilot(eng, o);

    Seconds(6);
    ASSERT_GT(glm::length(body->velocity()), 1.0f);  // the keys drive it
    Press(Key::Escape);
    EXPECT_TRUE(hud->pause->activeInHierarchy());
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    const engine::Vec3 at = car->transform.position();
    Seconds(1);
    EXPECT_LT(glm::length(car->transform.position() - at), 0.01f);
    Press(Key::Escape);
    EXPECT_FALSE(hud->pause->activeInHierarchy());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);

    for (int i = 0; i < 60 * 600 && !bot.done(); ++i) eng.Frame();
    ASSERT_EQ(bot.missions().size(), 1u);
    EXPECT_EQ(bot.missions()[0].outcome, "complete");
    EXPECT_EQ(bot.missions()[0].tasks, 1);  // the paint booth
    EXPECT_GT(bot.missions()[0].simulated_seconds, 20.0);
    // Nothing on screen was pressed: the keys did it all.
    for (const engine::ControlView& c : engine::UsableControls(*eng.FindService<engine::UIEventSystem>()))
        EXPECT_FALSE(c.button->isPressed()) << c.path;
}

}  // namespace
