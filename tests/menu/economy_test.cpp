// The experience economy: its replay and experience rules, its one instance per process, and the
// result popup, built from the shipped table as a scene would place it.
#include "content/scenes/economy_popup.h"
#include "content/tables/tables.h"
#include "engine/core/log.h"
#include "game/core/pref_keys.h"
#include "game/menu/economy_manager.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

// Checks the economy rules directly on a manager that scene A builds from the shipped table. The
// constructor loads that scene and runs one frame, so the manager has started and written its
// first experience level before a test body begins. Tests then change the manager's own copy of
// the thresholds or a level's cash, call it, and read the results from the stored preferences, the
// log or the popup. Scene B builds a second manager for the single-instance test, and a last plain
// test covers the table's parser.
class EconomyTest : public MenuTest {
protected:
    EconomyTest() {
        eng.RegisterScene("A", [this] { economy = content::BuildEconomyManager(); });
        eng.RegisterScene("B", [this] { later = content::BuildEconomyManager(); });
        eng.LoadSceneNow("A");
        Frames(1);
    }
    EconomyManager* economy = nullptr;
    // A Ref turns false once its object is destroyed, which the single-instance test relies on; a
    // raw pointer could not show that.
    engine::Ref<EconomyManager> later;
    const content::tables::EconomyTable& table = content::tables::EconomyTables();
};

TEST_F(EconomyTest, FirstPaymentOfALevelIsFullAndEveryLaterOneAQuarter) {
    // Levels count from 1 and the list from 0, so index 1 is level 2. Later payments use
    // whole-number division: 10 / 4 gives 2.
    economy->economymanager[1].Leveldesign.Cash = 10;
    EXPECT_EQ(economy->CashforThisLevel(2), 10);
    EXPECT_EQ(Prefs::GetString(PrefKeys::Replay(2)), "true");
    EXPECT_EQ(economy->CashforThisLevel(2), 2);
    EXPECT_EQ(economy->CashforThisLevel(2), 2);
    engine::log::Capture log;
    // Level 1 has not been paid yet, so the kill reward goes through the same full-then-quarter
    // rule from its start, separately from level 2.
    economy->OnButtonKill(1);
    economy->OnButtonKill(1);
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("Kill Reward = " + std::to_string(table.levels[0].Leveldesign.Cash)));
    EXPECT_TRUE(log.Contains("Kill Reward = " + std::to_string(table.levels[0].Leveldesign.Cash / 4)));
}

TEST_F(EconomyTest, ExperienceGainsAtMostOneLevelPerCall) {
    EXPECT_EQ(economy->GetCurrentXPLevel(), 1);  // written at start
    EXPECT_EQ(economy->GetCurrentLevel(), 1);
    // The current level is the index of the threshold that ends it: level 1 needs 100 points,
    // level 2 needs 160. So 0 + 500 at level 1 leaves 400 at level 2, and a later call with 0
    // points takes 160 more and leaves 240 at level 3. Level 9 lies past the end of this list, so
    // its points only add up to 1010.
    economy->LevelXPThreshold = {0, 100, 160, 240};
    const struct {
        int xpBefore, levelBefore, post, xpAfter, levelAfter;
    } rows[] = {
        {90, 1, 30, 20, 2},    // over the threshold: the surplus stays
        {90, 1, 10, 0, 2},     // exactly the threshold
        {90, 1, 9, 99, 1},     // short of it
        {0, 1, 500, 400, 2},   // enough for three levels: one now...
        {400, 2, 0, 240, 3},   // ...and one per later call
        {10, 9, 1000, 1010, 9} // no threshold for the level: the points wait (logged)
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.xpBefore << " at level " << r.levelBefore << " + " << r.post);
        Prefs::SetInt(PrefKeys::XP, r.xpBefore);
        Prefs::SetInt(PrefKeys::XPLevel, r.levelBefore);
        economy->PostXP(r.post);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::XP), r.xpAfter);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::XPLevel), r.levelAfter);
    }
}

TEST_F(EconomyTest, ShippedTableHasOneSourceForKillExperienceAndUnknownLevelsAreWorthNothing) {
    ASSERT_EQ(table.levels.size(), 10u);
    for (int level = 1; level <= 10; ++level) {
        const LevelDesign& d = table.levels[size_t(level - 1)].Leveldesign;
        EXPECT_EQ(d.KillXP, economy->KillXP(level));
        EXPECT_EQ(economy->TotalXpforLevel(level), d.LevelXP + d.KillXP);
    }
    engine::log::Capture log;
    EXPECT_EQ(economy->GoldforThisLevel(11), 0);
    EXPECT_EQ(economy->CashforThisLevel(0), 0);
    EXPECT_EQ(economy->ScoreforThisLevel(11), 0);
    // Three calls name two unknown levels, 11 twice and 0 once. The warning is remembered per
    // level across the different reward getters.
    EXPECT_EQ(log.Count("is not in the table"), 2);  // once per level
}

TEST_F(EconomyTest, ALaterInstanceRemovesItselfAndTheFirstStays) {
    // The first manager outlives the scene that built it, so loading B leaves two for a moment;
    // the newcomer must be the one to go.
    engine::Ref<EconomyManager> first(economy);
    eng.LoadSceneNow("B");
    Frames(1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(later);
    EXPECT_EQ(engine::FindObjectsOfType<EconomyManager>().size(), 1u);
}

TEST_F(EconomyTest, GameWonFillsThePopupAndHomeOrReplayHidesIt) {
    Prefs::SetInt(PrefKeys::CurrentLevel, 3);
    // One point ends level 1 and 1000 are needed for the next, so the win lifts the player to
    // level 2 with xp - 1 points left. The popup shows the full gain and the level after the rise.
    economy->LevelXPThreshold = {0, 1, 1000};
    const LevelDesign& d = table.levels[2].Leveldesign;
    economy->GameWon();
    const PopUp& p = economy->popup;
    ASSERT_TRUE(p.PopUpObject && p.PopUpObject->activeSelf());
    const int xp = d.LevelXP + d.KillXP;
    EXPECT_EQ(p.Coin->text, std::to_string(d.Gold));
    EXPECT_EQ(p.Cash->text, std::to_string(d.Cash));
    EXPECT_EQ(p.XP->text, std::to_string(xp));
    EXPECT_EQ(p.Level->text, "2");
    EXPECT_EQ(p.LevelNumber->text, "3");
    EXPECT_EQ(p.LevelBar->text, "Level  2");
    EXPECT_EQ(p.XPBar->text, "XP     " + std::to_string(xp));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::XP), xp - 1);
    for (const auto& button : {p.Home, p.Replay}) {
        // The first button hides the popup, so it is shown again before the second is pressed.
        p.PopUpObject->SetActive(true);
        ASSERT_TRUE(engine::UIEventSystem::Click(*button));
        EXPECT_FALSE(p.PopUpObject->activeSelf());
    }
    economy->GameLost();  // changes nothing
    EXPECT_EQ(Prefs::GetInt(PrefKeys::XP), xp - 1);
}

TEST(EconomyTable, ABrokenTableNamesItsField) {
    // A level's number must equal its place in the list, so the first entry may only be 1. The
    // last two rows also leave out xp_thresholds, yet the message is about the faulty level field.
    const struct {
        const char* doc;
        const char* error;
    } rows[] = {
        {R"({"levels": [], "xp_thresholds": [0, 1]})", "economy.json: levels: must be a list of at least one level"},
        {R"({"levels": [{"level": 2}], "xp_thresholds": [0, 1]})", "economy.json: levels[0].level: must be 1 to 1, not 2"},
        {R"({"levels": [{"level": 1, "gold": 1, "cash": -5}]})", "economy.json: levels[0].cash: must be 0 to 100000000, not -5"},
        {R"({"levels": [{"level": 1, "kill_xp": 3}]})", "economy.json: levels[0].kill_xp: is not a known field"},
    };
    for (const auto& row : rows) {
        std::string error;
        EXPECT_FALSE(content::tables::ParseEconomy(row.doc, &error));
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
