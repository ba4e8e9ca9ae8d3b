#include <algorithm>
#include <array>

#include "engine/core/log.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/mission/crash_popup.h"
#include "game/mission/game_over_ui.h"
#include "game/mission/level_complete_ui.h"
#include "results_fixture.h"

using namespace game;

using engine::Prefs;
using Names = std::vector<std::string>;

namespace {

LevelCompleteUI* CompleteScreen(const content::ResultPanels& p) { return p.levelComplete->GetComponent<LevelCompleteUI>(); }

}  // namespace

TEST_F(ResultsTest, PanelsStartHiddenAndTheLoadingOverlayDrawsAboveTheHud) {
    for (engine::GameObject* p : {panels.pause, panels.gameOver, panels.levelComplete, panels.crashPopUp,
                                  panels.loadingScreen})
        EXPECT_FALSE(p->activeSelf()) << p->name;
    EXPECT_NE(panels.pause->GetComponent<BaseUI>(), nullptr);
    EXPECT_NE(panels.gameOver->GetComponent<GameOverUI>(), nullptr);
    EXPECT_NE(panels.crashPopUp->GetComponent<CrashPopUP>(), nullptr);
    auto* overlayCanvas = panels.loadingScreen->transform.root().gameObject().GetComponent<engine::Canvas>();
    auto* hudCanvas = hud->gameObject().GetComponent<engine::Canvas>();
    ASSERT_NE(overlayCanvas, nullptr);
    EXPECT_GT(overlayCanvas->sortingOrder, hudCanvas->sortingOrder);
}

// Each case is one finished mission: what the player did, what the screen shows and pays.
TEST_F(ResultsTest, LevelCompleteBonusesCountUpToWhatIsPaid) {
    struct Case {
        int rings;
        int starsPicked;  // each pick adds 1 to LevelStar and sets isStarCollect
        bool crashed;
        std::array<const char*, 4> shown;  // level, star, ring, total
        int levelStarAfter;
    };
    const Case cases[] = {
        {12, 1, false, {"100", "50", "60", "210"}, 3},
        {0, 0, false, {"100", "0", "0", "100"}, 2},
        {0, 2, false, {"100", "50", "0", "150"}, 4},  // two stars: one bonus, two stars counted
        {3, 0, true, {"100", "0", "15", "115"}, 1},   // a revived crash costs the no-crash star only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rings << " rings, " << c.starsPicked << " stars");
        ResetAttempt();
        StartMission();
        UIManagerState::RingCrossingCounter = c.rings;
        UIManagerState::isStarCollect = c.starsPicked > 0;
        UIManagerState::isPlayerDieOnce = c.crashed;
        UIControllerState::LevelStar = 1 + c.starsPicked;
        const int cashBefore = Constants::GetTotalCash();

        hud->LevelComplete();
        Frames(1);
        LevelCompleteUI* screen = CompleteScreen(panels);
        // Paid at once; the lines catch up on screen.
        EXPECT_EQ(Constants::GetTotalCash() - cashBefore, std::stoi(c.shown[3]));
        EXPECT_EQ(Label(screen->totalBonus_lbl), "0");
        RealSeconds(4 * 0.45 + 0.1);
        EXPECT_EQ(Label(screen->levelBonus_lbl), c.shown[0]);
        EXPECT_EQ(Label(screen->starCollectBonus_lbl), c.shown[1]);
        EXPECT_EQ(Label(screen->ringBonus_lbl), c.shown[2]);
        EXPECT_EQ(Label(screen->totalBonus_lbl), c.shown[3]);
        EXPECT_EQ(screen->totalBonus, std::stoi(c.shown[3]));
        EXPECT_EQ(Constants::GetTotalCash() - cashBefore, std::stoi(c.shown[3]));  // once
        EXPECT_EQ(UIControllerState::LevelStar, c.levelStarAfter);
    }
}

TEST_F(ResultsTest, LevelCompleteRecordsUnlockAndStarsThroughThePickerThenReports) {
    struct Case {
        int mode, level, unlocked, storedStars, starsPicked;
        bool crashed;
        int unlockedAfter, starsAfter;
    };
    const Case cases[] = {
        {1, 4, 4, 0, 0, false, 5, 2},    // the highest level: the next one opens; finish + no crash
        {1, 10, 10, 0, 1, false, 10, 3}, // the last level unlocks nothing
        {2, 3, 6, 2, 0, true, 6, 2},     // an earlier level: no unlock; 1 star does not beat 2
        {3, 1, 1, 1, 0, false, 2, 3},    // stored 1, finished with 2: the stored count grows by 2, capped
        {3, 2, 2, 2, 0, false, 3, 2},    // stored 2, finished with 2: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        ResetAttempt();
        UIControllerState::SelectedMissionMode = c.mode;
        UIControllerState::SelectedLevel = c.level;
        Prefs::SetInt(PrefKeys::MissionMode(c.mode), c.unlocked);
        Prefs::SetInt(PrefKeys::MissionModeStars(c.mode, c.level), c.storedStars);
        StartMission();
        UIManagerState::isPlayerDieOnce = c.crashed;
        UIManagerState::isStarCollect = c.starsPicked > 0;
        UIControllerState::LevelStar = 1 + c.starsPicked;
        NewEvents();

        hud->LevelComplete();
        Frames(1);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(c.mode), -1), c.unlockedAfter);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionModeStars(c.mode, c.level), -1), c.starsAfter);
        const std::string nn = (c.level < 10 ? "0" : "") + std::to_string(c.level);
        EXPECT_EQ(NewEvents(), (Names{"Complete", "Complete_Level_" + nn}));
    }
    // Each mode keeps its own progress.
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::MissionModeStars(1, 1)));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(2), -1), 6);
}

TEST_F(ResultsTest, GiveUpShowsGameOverWhichReportsTheFailWithTheLevelSuffix) {
    const std::pair<int, const char*> cases[] = {{7, "Fail_Level_07"}, {10, "Fail_Level_10"}, {100, "Fail_Level_100"}};
    for (auto [level, name] : cases) {
        SCOPED_TRACE(level);
        UIControllerState::SelectedLevel = level;
        StartMission();
        Crash();
        NewEvents();
        engine::log::Capture cap;
        ASSERT_TRUE(Press(panels.crashPopUp, "BackBtn"));
        EXPECT_FALSE(panels.crashPopUp->activeSelf());
        EXPECT_TRUE(panels.gameOver->activeSelf());
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        Frames(1);
        EXPECT_EQ(NewEvents(), (Names{"Fail", name}));
        EXPECT_EQ(cap.Contains(name), level <= 9);  // single-digit levels also go to the debug log
    }
}

TEST_F(ResultsTest, ReviveOnlyOnACompletedCashVideoAndTheCarDrivesOnFromWhereItStopped) {
    Crash();
    ASSERT_TRUE(panels.crashPopUp->activeSelf());
    body->transform().SetLocalPosition({12, 0, 30});
    const int revivesBefore = vehiclesShown->shown;

    // Deliveries meant for other screens, or results the facade never hands out, change nothing.
    const std::pair<RewardVideoResults, RewardType> ignored[] = {
        {RewardVideoResults::Completed, RewardType::Gold},
        {RewardVideoResults::Completed, RewardType::Coins},
        {RewardVideoResults::Skipped, RewardType::Cash},
        {RewardVideoResults::Failed, RewardType::Cash},
    };
    for (auto [result, type] : ignored) {
        AdsManager::Instance->OnRewardedVideoCallBack.Invoke(result, type, 100);
        EXPECT_TRUE(panels.crashPopUp->activeSelf());
        EXPECT_TRUE(body->isKinematic);
    }

    // A video closed early earns nothing: the popup stays and can be used again.
    ASSERT_TRUE(house->IsRewardedVideoAvailable());
    ASSERT_TRUE(Press(panels.crashPopUp, "ReviveBtn"));
    EXPECT_EQ(house->fullScreen(), engine::AdFullScreen::RewardedVideo);
    RealSeconds(0.3);
    ASSERT_TRUE(house->CloseRewardedVideo());
    RealSeconds(0.5);
    EXPECT_TRUE(panels.crashPopUp->activeSelf());
    EXPECT_FALSE(Revived());

    // Watched to the end: the car is back where it stopped, the popup and overlay are gone.
    ASSERT_TRUE(house->IsRewardedVideoAvailable());
    ASSERT_TRUE(Press(panels.crashPopUp, "ReviveBtn"));
    RealSeconds(1.2);
    EXPECT_TRUE(Revived());
    EXPECT_NEAR(body->transform().localPosition().x, 12, 1e-3);
    EXPECT_NEAR(body->transform().localPosition().z, 30, 1e-3);
    EXPECT_EQ(vehiclesShown->shown, revivesBefore + 1);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

// The facade keeps its listener list for the whole run; each popup is on it only while it shows.
TEST_F(ResultsTest, CrashPopupListensOnlyWhileShowingSoAResultReachesTheCurrentMissionOnce) {
    auto& listeners = AdsManager::Instance->OnRewardedVideoCallBack;
    auto deliver = [] { AdsManager::Instance->OnRewardedVideoCallBack.Invoke(RewardVideoResults::Completed, RewardType::Cash, 100); };

    // Mission 1: crash, revive, crash again: never more than one listener.
    EXPECT_EQ(listeners.Count(), 0u);
    Crash();
    EXPECT_EQ(listeners.Count(), 1u);
    deliver();
    EXPECT_TRUE(Revived());
    EXPECT_EQ(listeners.Count(), 0u);
    Crash();
    EXPECT_EQ(listeners.Count(), 1u);

    // The mission is replayed while the popup shows: its listener goes with its scene.
    StartMission();
    EXPECT_EQ(listeners.Count(), 0u);
    deliver();  // nobody listens: nothing happens, nothing breaks

    // Mission 2: the one delivery reaches this mission's popup, once.
    Crash();
    EXPECT_EQ(listeners.Count(), 1u);
    const int shownBefore = vehiclesShown->shown;
    ASSERT_TRUE(Press(panels.crashPopUp, "ReviveBtn"));
    RealSeconds(1.2);
    EXPECT_TRUE(Revived());
    EXPECT_EQ(vehiclesShown->shown, shownBefore + 1);
    EXPECT_EQ(listeners.Count(), 0u);
}

TEST_F(ResultsTest, ReplayFromThePausedGameReloadsAfterTwoRealSecondsAtFullSpeed) {
    UIControllerState::SelectedLevel = 7;
    StartMission();
    UIControllerState::LevelStar = 3;  // two stars picked up in this attempt
    hud->GamePause();
    Frames(1);
    ASSERT_EQ(engine::Time::timeScale(), 0.0f);
    engine::Ref<UIManager> oldHud(hud);
    NewEvents();
    const int clicks = Clicks();

    ASSERT_TRUE(Press(panels.pause, "ReplayBtn"));
    EXPECT_EQ(Clicks(), clicks + 1);  // the pause panel plays the click
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_TRUE(panels.loadingScreen->activeSelf());
    EXPECT_EQ(NewEvents(), (Names{"Replay", "Replay_Level_07"}));
    EXPECT_EQ(house->fullScreen(), engine::AdFullScreen::Interstitial);  // the replay placement
    EXPECT_TRUE(house->bannerVisible() || house->bannerLoading());

    RealSeconds(1.9);
    EXPECT_TRUE(oldHud);
    RealSeconds(0.2);
    EXPECT_FALSE(oldHud);
    EXPECT_EQ(eng.activeScene().name, "GamePlay");
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // A new attempt: its stars count from 1 and it starts unpaused.
    EXPECT_EQ(UIControllerState::LevelStar, 1);
    EXPECT_FALSE(UIManagerState::isPause);
}

TEST_F(ResultsTest, HomeReportsAnAbortFromThePauseAndHomeOtherwise) {
    struct Case {
        const char* from;  // "pause", "gameOver", "next"
        int level;
        Names events;
        int clicks;
    };
    const Case cases[] = {
        {"pause", 7, {"AbortGameplay", "AbortGameplay_Level_07"}, 1},
        {"gameOver", 7, {"Home", "Home_Level_07"}, 0},  // the result screens play no click
        {"next", 10, {"Home", "Home_Level_10"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        UIControllerState::SelectedLevel = c.level;
        StartMission();
        engine::GameObject* panel = nullptr;
        std::string button = "HomeBtn";
        if (std::string(c.from) == "pause") {
            hud->GamePause();
            panel = panels.pause;
        } else if (std::string(c.from) == "gameOver") {
            hud->GameOver();
            panel = panels.gameOver;
        } else {
            hud->LevelComplete();
            panel = panels.levelComplete;
            button = "NextBtn";
        }
        Frames(1);
        NewEvents();
        const int clicks = Clicks();

        ASSERT_TRUE(Press(panel, button));
        EXPECT_EQ(NewEvents(), c.events);
        EXPECT_EQ(Clicks(), clicks + c.clicks);
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        EXPECT_EQ(UIManagerState::isPause, std::string(c.from) == "pause");  // Home itself leaves it
        RealSeconds(1.9);
        EXPECT_EQ(eng.activeScene().name, "GamePlay");
        RealSeconds(0.2);
        EXPECT_EQ(eng.activeScene().name, "MainMenu");
        EXPECT_EQ(engine::Time::timeScale(), 1.0f);
        // A pause in this mission does not make the next mission's Home an abort.
        EXPECT_FALSE(UIManagerState::isPause);
    }
}

TEST_F(ResultsTest, LeavingFromThePauseInTheDeliveryCountdownCancelsTheCompletion) {
    struct Case {
        const char* button;
        const char* scene;  // where it leads
        Names events;
    };
    const Case cases[] = {
        {"HomeBtn", "MainMenu", {"AbortGameplay", "AbortGameplay_Level_03"}},
        {"ReplayBtn", "GamePlay", {"Replay", "Replay_Level_03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        UIControllerState::SelectedLevel = 3;
        const int mode = UIControllerState::SelectedMissionMode;
        Prefs::SetInt(PrefKeys::TotalCash, 0);
        Prefs::SetInt(PrefKeys::MissionMode(mode), 3);  // level 3 is the highest open
        StartMission();
        hud->DelayPopUpShow("LevelComplete", 6.0f);  // the car reached the customer
        RealSeconds(4.8);                            // 1.2 s of the countdown left
        hud->GamePause();
        Frames(1);
        NewEvents();
        ASSERT_TRUE(Press(panels.pause, c.button));
        RealSeconds(2.5);
        EXPECT_EQ(eng.activeScene().name, c.scene);
        EXPECT_EQ(NewEvents(), c.events);  // no "Complete"
        EXPECT_EQ(Prefs::GetInt(PrefKeys::TotalCash, 0), 0);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(mode), 0), 3);
        EXPECT_FALSE(Prefs::HasKey(PrefKeys::MissionModeStars(mode, 3)));
        ResetAttempt();
    }
}

TEST_F(ResultsTest, ResumeAndControlSettingsFromThePausePanel) {
    hud->GamePause();
    Frames(1);
    ASSERT_FALSE(hud->mainCam->activeSelf());
    ASSERT_TRUE(Press(panels.pause, "ControlsBtn"));
    EXPECT_TRUE(hud->controlSettings->activeSelf());
    // Built before the panels, it still draws above the pause panel that opened it.
    auto order = hud->gameObject().GetComponent<engine::Canvas>()->DrawList();
    auto at = [&](engine::GameObject* o) { return std::find(order.begin(), order.end(), o) - order.begin(); };
    EXPECT_GT(at(hud->controlSettings.get()), at(panels.pause));

    const int clicks = Clicks();
    ASSERT_TRUE(Press(panels.pause, "ResumeBtn"));
    EXPECT_FALSE(UIManagerState::isPause);
    EXPECT_TRUE(hud->mainCam->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(panels.pause->activeSelf());
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_TRUE(NewEvents().empty());
}

class ResultsWithoutFacadeTest : public ResultsTest {
protected:
    ResultsWithoutFacadeTest() : ResultsTest(/*withFacade*/ false) {}
};

TEST_F(ResultsWithoutFacadeTest, ScreensWorkAndSendNothing) {
    Crash();
    ASSERT_TRUE(Press(panels.crashPopUp, "ReviveBtn"));  // no facade: nothing happens
    RealSeconds(1.5);
    EXPECT_TRUE(panels.crashPopUp->activeSelf());
    ASSERT_TRUE(Press(panels.crashPopUp, "BackBtn"));  // the player can still give up
    EXPECT_TRUE(panels.gameOver->activeSelf());
    Frames(1);
    engine::Ref<UIManager> oldHud(hud);
    ASSERT_TRUE(Press(panels.gameOver, "ReplayBtn"));
    RealSeconds(2.1);
    EXPECT_FALSE(oldHud);
    EXPECT_EQ(eng.activeScene().name, "GamePlay");

    hud->LevelComplete();
    Frames(1);
    EXPECT_EQ(Constants::GetTotalCash(), 100);
    EXPECT_TRUE(Events().empty());
}
