/*
 * Checks how unlocked levels, stars and task markers are kept for each mission mode and shown by
 * the level picker. The fixture builds a menu with sliding mode buttons and a picker with ten
 * level buttons by hand; tests write preferences, press a mode to refresh the picker, then read
 * sprites, button states and active objects back. Progress passes through static fields of
 * UIController that the static LevelSelection functions work from, so mode and level must be set
 * before those functions are called. The star rule is checked without the fixture, on a separate
 * preference store for each case.
 */
#include <map>

#include "game/core/pref_keys.h"
#include "game/menu/level_selection.h"
#include "game/menu/main_menu.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

class LevelSelectionTest : public MenuTest {
protected:
    LevelSelectionTest() {
        AddSoundController();
        auto* menuObj = engine::CreateObject("Menu");
        menu = menuObj->AddComponent<UIController>();
        for (int i = 0; i < 3; ++i) {
            auto* btn = engine::CreateObject("Mode" + std::to_string(i + 1), menuObj);
            auto* tw = btn->AddComponent<engine::TweenPosition>();
            // Played forward, the tween brings a mode button in from x -600 to 0; played backward
            // it sends the button out. The tests read only this direction.
            tw->from = {-600, float(i) * 100, 0};
            tw->to = {0, float(i) * 100, 0};
            tw->duration = 0.3f;
            menu->missionModeAnim.push_back(tw);
        }

        auto* obj = engine::CreateObject("LevelSelection");
        picker = obj->AddComponent<LevelSelection>();
        // The last picture is for locked levels. The others repeat over the unlocked ones, so
        // level 4 shows level_a again.
        picker->LevelImgList = {"level_a", "level_b", "level_c", "level_locked"};
        for (int i = 0; i < 10; ++i) {
            auto* button = ButtonObject("Level" + std::to_string(i + 1), obj);
            picker->levelList.push_back(button);
            Stars s;
            for (int k = 0; k < 3; ++k) s.totalStar[size_t(k)] = engine::CreateObject("star", button);
            picker->levelwiseStars.push_back(s);
        }
        for (int i = 0; i < 5; ++i) picker->totalObjectivesList.push_back(engine::CreateObject("task", obj));
        // Each table is indexed by level - 1: level 7 reads entry 6, giving 3, 4 and 4 markers for
        // modes 1, 2 and 3. No entry may exceed the five marker objects created above.
        picker->EasyModeNoOfTask = {1, 2, 2, 2, 2, 2, 3, 3, 3, 3};
        picker->MediumModeNoOfTask = {2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
        picker->HardModeNoOfTask = {3, 3, 3, 4, 4, 4, 4, 5, 5, 5};
        picker->playBtn = ButtonObject("Play", obj);
        // Hidden at first, so a test can see a level tap bring it up.
        picker->playBtn->SetActive(false);
        picker->LevelUIPanel = engine::CreateObject("LevelPanel", obj);
        // Three different coordinates let the Back test tell which ones are replaced and which one
        // is kept.
        picker->LevelUIPanel->transform.SetLocalPosition({0, 25, 7});
        // Lets the components start before the test body runs. By then the unlock count of mode 1
        // has been stored, which the first test relies on.
        Frames(1);
    }

    // Levels count from 1 and the lists from 0, hence level - 1 here and in the helpers below;
    // valid levels are 1 to 10.
    std::string Picture(int level) const {
        return picker->levelList[size_t(level - 1)]->GetComponent<engine::Image>()->sprite.name;
    }
    bool Playable(int level) const { return Interactable(picker->levelList[size_t(level - 1)]); }
    int StarsShown(int level) const {
        int n = 0;
        // Counts each star's own flag, whatever the state of its parents.
        for (auto& s : picker->levelwiseStars[size_t(level - 1)].totalStar) n += s->activeSelf() ? 1 : 0;
        return n;
    }
    int MarkersShown() const {
        int n = 0;
        for (auto& m : picker->totalObjectivesList) n += m->activeSelf() ? 1 : 0;
        return n;
    }
    // Records a finished level. Stars are written only when the stored count is lower than the new
    // one, because the setter adds to what is stored instead of replacing it.
    static void Finish(int mode, int level, int levelStar) {
        UIController::SelectedMissionMode = mode;
        UIController::SelectedLevel = level;
        UIController::LevelStar = levelStar;
        LevelSelection::SetTotalUnlockLevels();
        if (LevelSelection::GetTotalStarsInEachLevel(level) < levelStar)
            LevelSelection::SetTotalStarsInEachLevel(levelStar);
    }

    UIController* menu = nullptr;
    LevelSelection* picker = nullptr;
};

TEST_F(LevelSelectionTest, FreshInstallUnlocksOneLevelInEachModeAsItIsShown) {
    // The default of -1 tells a missing key from a stored value. Mode 1 gets its count during
    // start-up, while modes 2 and 3 get theirs when first pressed.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(1), -1), 1);
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::MissionMode(2)));
    for (int mode : {1, 2, 3}) {
        menu->PressedMissionMode(mode);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(mode), -1), 1) << mode;
        EXPECT_TRUE(Playable(1));
        EXPECT_EQ(Picture(1), "level_a");
        EXPECT_EQ(StarsShown(1), 0);
        for (int level = 2; level <= 10; ++level) {
            EXPECT_FALSE(Playable(level)) << level;
            EXPECT_EQ(Picture(level), "level_locked") << level;
        }
    }
    // The mode buttons moved out.
    for (auto& tw : menu->missionModeAnim) EXPECT_FALSE(tw->isForward());
}

TEST_F(LevelSelectionTest, UnlockedLevelsCyclePicturesAndShowTheirStars) {
    Prefs::SetInt(PrefKeys::MissionMode(2), 7);
    const std::map<int, int> stars{{1, 3}, {2, 1}, {5, 2}, {9, 3}};  // level 9 is still locked
    for (auto [level, n] : stars) Prefs::SetInt(PrefKeys::MissionModeStars(2, level), n);
    menu->PressedMissionMode(2);

    const char* cycle[] = {"level_a", "level_b", "level_c"};
    for (int level = 1; level <= 10; ++level) {
        const bool open = level <= 7;
        EXPECT_EQ(Playable(level), open) << level;
        // With seven levels open, level 5 gives (5 - 1) % 3 = 1, so level_b; level 7 gives 0, so
        // level_a; level 8 shows the locked picture.
        EXPECT_EQ(Picture(level), open ? cycle[(level - 1) % 3] : "level_locked") << level;
        const int expected = open && stars.count(level) ? stars.at(level) : 0;
        EXPECT_EQ(StarsShown(level), expected) << level;
    }

    // Back to mode 1: its own single level, none of mode 2's stars.
    menu->PressedMissionMode(1);
    EXPECT_TRUE(Playable(1));
    EXPECT_FALSE(Playable(2));
    EXPECT_EQ(StarsShown(1), 0);
}

// A stored count outside 1..10 (or stars outside 0..3) reads as the key's default: level 1 open,
// no stars. A count of -3 must not lock the mode for good: finishing level 1 opens level 2.
TEST_F(LevelSelectionTest, StoredUnlockCountOutOfRangeReadsAsTheDefaultAndCanAdvance) {
    // One value above the range and one below it. Each pass writes the count again, so the advance
    // made by the first pass does not carry over.
    for (int stored : {42, -3}) {
        SCOPED_TRACE(stored);
        Prefs::SetInt(PrefKeys::MissionMode(3), stored);
        Prefs::SetInt(PrefKeys::MissionModeStars(3, 1), 9);
        menu->PressedMissionMode(3);
        EXPECT_TRUE(Playable(1));
        EXPECT_FALSE(Playable(2));
        EXPECT_EQ(StarsShown(1), 0);

        UIController::SelectedLevel = 1;
        // The mode is still 3 from the press above. The count reads as 1, which equals the
        // finished level, so level 2 opens.
        LevelSelection::SetTotalUnlockLevels();
        menu->PressedMissionMode(3);
        EXPECT_TRUE(Playable(2));
    }
}

// Stars add up when the new result beats the stored one: 1 and 2 give 3, while 2 and 3 give 5, cut
// to 3. For 2 and 2 the comparison fails and nothing is written.
TEST(LevelProgress, StarRuleAddsToTheStoredCountCappedAtThree) {
    struct Case {
        int stored, levelStar, expected;
    } cases[] = {
        {0, 2, 2},  // first finish with a star picked up
        {2, 2, 2},  // not better: unchanged
        {2, 3, 3},
        {1, 2, 3},  // stored plus new, not the larger of the two
        {0, 1, 1},
        {3, 3, 3},
    };
    for (const auto& c : cases) {
        // A new store for each case, otherwise the stars of one case would be added to the next.
        auto store = engine::PrefStore::OpenInMemory();
        Prefs::Use(store.get());
        ResetProcessState();
        UIController::SelectedMissionMode = 2;
        UIController::SelectedLevel = 7;
        // A zero is not written, so that case starts with no key at all, as a first finish does.
        if (c.stored) Prefs::SetInt(PrefKeys::MissionModeStars(2, 7), c.stored);
        UIController::LevelStar = c.levelStar;
        if (LevelSelection::GetTotalStarsInEachLevel(7) < c.levelStar) LevelSelection::SetTotalStarsInEachLevel(c.levelStar);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionModeStars(2, 7)), c.expected) << c.stored << "+" << c.levelStar;
        // Detached before the store is destroyed at the end of this pass, since Prefs was given
        // only a raw pointer to it.
        Prefs::Use(nullptr);
    }
    ResetProcessState();
}

TEST_F(LevelSelectionTest, UnlockRuleAndModesKeepTheirOwnProgress) {
    for (int mode : {1, 2, 3}) Prefs::SetInt(PrefKeys::MissionMode(mode), 3);
    // The finished level equals the count of 3, so the count becomes 4. The replay of level 2
    // below is under the count and leaves it alone.
    Finish(2, 3, 3);  // the highest unlocked level of mode 2
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(2)), 4);
    Finish(2, 2, 2);  // a replay unlocks nothing
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(2)), 4);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionModeStars(2, 3)), 3);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionModeStars(2, 2)), 2);
    for (int mode : {1, 3}) {
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(mode)), 3);
        // A missing key is a stricter check than zero stars: nothing was written for the other
        // modes.
        EXPECT_FALSE(Prefs::HasKey(PrefKeys::MissionModeStars(mode, 3)));
    }

    Prefs::SetInt(PrefKeys::MissionMode(1), 10);
    Finish(1, 10, 2);  // the last level opens nothing further
    EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionMode(1)), 10);
}

// The marker counts rise to 5 and then drop to 2, so the last case also shows that markers left
// from an earlier tap are hidden again.
TEST_F(LevelSelectionTest, LevelTapShowsTaskMarkersOfItsModeAndSelectsIt) {
    struct Case {
        int mode, level, markers;
    } cases[] = {{1, 1, 1}, {1, 7, 3}, {2, 7, 4}, {3, 7, 4}, {3, 10, 5}, {2, 1, 2}};
    for (const auto& c : cases) {
        UIController::SelectedMissionMode = c.mode;
        picker->LevelsClick(c.level);
        EXPECT_EQ(MarkersShown(), c.markers) << c.mode << "/" << c.level;
        EXPECT_EQ(UIController::SelectedLevel, c.level);
        EXPECT_TRUE(picker->playBtn->activeSelf());
    }
    UIController::SelectedMissionMode = 5;  // no table: no markers
    picker->LevelsClick(3);
    EXPECT_EQ(MarkersShown(), 0);
}

TEST_F(LevelSelectionTest, BackParksThePanelBringsModesInAndHidesMarkersLater) {
    menu->PressedMissionMode(3);
    // Entry 8 of the mode 3 table is 5, so every marker is on before Back is pressed.
    picker->LevelsClick(9);
    ASSERT_EQ(MarkersShown(), 5);
    // Taken after the setup taps, so only the sound of the Back button is counted.
    const int clicksBefore = Clicks();
    picker->BackBtnClicked();
    // x moves to 440, y keeps the fixture's 25 and z goes from 7 to 0.
    EXPECT_EQ(picker->LevelUIPanel->transform.localPosition(), engine::Vec3(440, 25, 0));
    EXPECT_FALSE(picker->playBtn->activeSelf());
    for (auto& tw : menu->missionModeAnim) EXPECT_TRUE(tw->isForward());
    EXPECT_EQ(Clicks(), clicksBefore + 1);
    EXPECT_EQ(MarkersShown(), 5);  // still there at once
    // The markers are hidden after a delay, and eight frames are enough for it to pass.
    Frames(8);
    EXPECT_EQ(MarkersShown(), 0);
}

}  // namespace
