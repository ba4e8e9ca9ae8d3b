// The lucky-level bonus on the level-complete screen, pressed as a player presses it.
#include <set>

#include "content/tables/tables.h"
#include "engine/input/input.h"
#include "engine/ui/navigation.h"
#include "game/core/constants.h"
#include "game/menu/game_state_panel.h"
#include "game/mission/level_complete_ui.h"
#include "game/mission/mission_hud.h"
#include "results_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

// Drives the strip and prize panel through paths below the level-complete panel. Clear plays a
// level to its end, Tap presses a part, and Offer, Locked and Unlocked read back what the player
// would see.
class LuckyBonus : public ResultsTest {
protected:
    // Finishes level `level` of `mode` and waits for the level-complete screen.
    void Clear(int level, int mode = 1) {
        // The mode and level are chosen before the mission starts, because the strip's offer
        // depends on the level just finished.
        UIControllerState::SelectedMissionMode = mode;
        UIControllerState::SelectedLevel = level;
        ResetAttempt();
        StartMission();
        hud->LevelComplete();
        Frames(30);
    }
    // Paths are relative to the level-complete panel of the current mission. A path that finds
    // nothing is recorded as a failure that names it.
    engine::GameObject* Part(const std::string& path) const {
        engine::Transform* t = panels.levelComplete->transform.Find(path);
        if (!t) ADD_FAILURE() << "no " << path;
        return t ? &t->gameObject() : nullptr;
    }
    GameStatePanel* Panel() const { return Part("LuckyLevelStrip")->GetComponent<GameStatePanel>(); }
    std::string Offer() const { return Part("LuckyLevelStrip/LuckyBonusText")->GetComponent<engine::Text>()->text; }
    // Unlocked and Locked each demand all three signs: button, hand and lock. A mixed state, such
    // as a live button under a visible lock, satisfies neither, so Locked is a stricter check than
    // !Unlocked.
    bool Unlocked() const {
        return Part("LuckyLevelStrip/LuckyBonusButton")->GetComponent<engine::Button>()->interactable &&
               Part("LuckyLevelStrip/LuckyHand")->activeSelf() && !Part("LuckyLevelStrip/LuckyLock")->activeSelf();
    }
    bool Locked() const {
        return !Part("LuckyLevelStrip/LuckyBonusButton")->GetComponent<engine::Button>()->interactable &&
               !Part("LuckyLevelStrip/LuckyHand")->activeSelf() && Part("LuckyLevelStrip/LuckyLock")->activeSelf();
    }
    // Returns whether the button took the press, which lets a test assert that a locked or used
    // button refuses it.
    bool Tap(const std::string& path) { return engine::UIEventSystem::Click(*Part(path)); }
    bool PrizeOpen() const { return Part("LuckyPrizePanel")->activeSelf(); }
};

// The other tests rely on this order: claims are stored by position in the list, so status 0
// belongs to level 3, 1 to level 6 and 2 to level 9.
TEST_F(LuckyBonus, ShippedLuckyLevelsAreThreeSixNine) {
    EXPECT_EQ(content::tables::BonusTables().luckyLevels, (std::vector<int>{3, 6, 9}));
}

TEST_F(LuckyBonus, OffersTheNextUnclaimedLuckyLevelAndUnlocksOnlyOnIt) {
    // The offer is the first unclaimed lucky level at or after the finished one. Level 4 skips the
    // unclaimed 3 and offers 6; level 3 with position 0 claimed also moves on to 6, locked. After
    // level 10 none is left, so the text is empty and the strip locked.
    const struct {
        int level;
        std::vector<int> claimed;  // positions already claimed
        const char* offer;
        bool unlocked;
    } rows[] = {
        {4, {}, "on Level: 6", false}, {6, {}, "on Level: 6", true},  {1, {}, "on Level: 3", false},
        {3, {0}, "on Level: 6", false}, {9, {0, 1}, "on Level: 9", true}, {10, {}, "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        // Claims outlive a mission, so those of the previous row are wiped before this row's are
        // set.
        for (int i = 0; i < 3; ++i) Prefs::SetInt(PrefKeys::LuckyLevelStatus(i), 0);
        for (int i : row.claimed) Prefs::SetInt(PrefKeys::LuckyLevelStatus(i), 1);
        Clear(row.level);
        EXPECT_EQ(Offer(), row.offer);
        EXPECT_EQ(Unlocked(), row.unlocked);
        if (!row.unlocked) {
            EXPECT_TRUE(Locked());
            EXPECT_FALSE(Tap("LuckyLevelStrip/LuckyBonusButton"));
        }
    }
}

TEST_F(LuckyBonus, OneDrawPaysAndClaimsTogetherAndTheOfferMovesOn) {
    // Level 6 sits at position 1, hence the status checked below.
    Clear(6);
    ASSERT_TRUE(Unlocked());
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    ASSERT_TRUE(PrizeOpen());
    // Read after Clear, so the level's own bonuses are already in and the difference is the prize
    // alone.
    const int before = Constants::GetTotalCash();
    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyDrawButton"));
    const int n = Panel()->luckyNo;
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    // Draws 1, 2 and 3 pay 100, 150 and 200.
    const int prize = 50 + 50 * n;
    EXPECT_EQ(Constants::GetTotalCash(), before + prize);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::LuckyLevelStatus(1)), 1) << "claimed with the payout";
    EXPECT_EQ(Part("LuckyPrizePanel/LuckyPrizeCard/LuckyPrizeMsg")->GetComponent<engine::Text>()->text,
              "You have been awarded with " + std::to_string(prize) + " Gold");
    EXPECT_EQ(Part("LuckyPrizePanel/LuckyPrizeCard/LuckyPrize")->GetComponent<engine::Image>()->sprite.name,
              Panel()->ref_inventorySprites[size_t(n - 1)].name);
    EXPECT_FALSE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyDrawButton"));
    Panel()->showRewardPOP();  // even called directly, a claim pays once
    EXPECT_EQ(Constants::GetTotalCash(), before + prize);

    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyCloseButton"));
    EXPECT_FALSE(PrizeOpen());
    // The text set after a claim starts with a capital, while a freshly shown screen writes "on
    // Level"; the comparisons are exact. The strip is locked because 9 is on offer but 6 was
    // finished.
    EXPECT_EQ(Offer(), "On Level: 9");
    EXPECT_TRUE(Locked());

    // The last lucky level: the offer stays on it once claimed.
    Clear(9);
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyDrawButton"));
    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyCloseButton"));
    EXPECT_EQ(Offer(), "On Level: 9");
    // Level 9 is both finished and on offer here, so it is the claim alone that locks it.
    EXPECT_TRUE(Locked());
}

TEST_F(LuckyBonus, LeavingBeforeCloseOrInAnotherModeNeverPaysAgain) {
    Clear(6, 1);
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyDrawButton"));
    // Taken after the draw, so the prize is already included and only level bonuses may be added
    // from here on.
    int expected = Constants::GetTotalCash();
    // The claim is stored without the mode, so finishing level 6 in mode 2 finds it taken too.
    for (int mode : {1, 2}) {  // Replay straight from the open prize panel, then the same level in mode 2
        SCOPED_TRACE("mode " + std::to_string(mode));
        Clear(6, mode);
        EXPECT_EQ(Offer(), "on Level: 9");
        EXPECT_TRUE(Locked());
        expected += panels.levelComplete->GetComponent<LevelCompleteUI>()->totalBonus;
        EXPECT_EQ(Constants::GetTotalCash(), expected) << "only the level's own bonuses";
    }
}

// From the keyboard: the prize panel's focus starts on Draw, Return draws, Escape closes.
TEST_F(LuckyBonus, ReturnDrawsAndEscapeCloses) {
    // Each key is held for one frame and released for one, so that the next tap counts as a new
    // press.
    engine::ScriptedInput& keys = *eng.FindService<engine::InputService>()->scripted();
    auto tap = [&](engine::Key k) {
        keys.SetKey(k, true);
        Frames(1);
        keys.SetKey(k, false);
        Frames(1);
    };
    Clear(6);
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    // Lets the opened panel settle its focus before Return arrives.
    Frames(2);
    tap(engine::Key::Return);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::LuckyLevelStatus(1)), 1);
    tap(engine::Key::Escape);
    EXPECT_FALSE(PrizeOpen());
    EXPECT_EQ(Offer(), "On Level: 9");
}

TEST_F(LuckyBonus, ClosingWithoutADrawKeepsTheBonusOnOffer) {
    Clear(3);
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    ASSERT_TRUE(Tap("LuckyPrizePanel/LuckyPrizeCard/LuckyCloseButton"));
    // Asks for the key rather than its value: closing must not write even a zero.
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::LuckyLevelStatus(0)));
    EXPECT_EQ(Offer(), "on Level: 3");
    EXPECT_TRUE(Unlocked());
    ASSERT_TRUE(Tap("LuckyLevelStrip/LuckyBonusButton"));
    EXPECT_TRUE(Part("LuckyPrizePanel/LuckyPrizeCard/LuckyDrawButton")->GetComponent<engine::Button>()->interactable);
}

// With five pictures the draw is 1 to 4: picture n - 1 shows, and 4 pays nothing (but claims).
TEST_F(LuckyBonus, EveryDrawShowsItsPictureAndPaysItsPrize) {
    // Gathers the draws over 40 seeds. With each draw checked to lie in 1 to 4, a final size of 4
    // proves that every value came up.
    std::set<int> seen;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Without this reset only the first pass would pay, since a claimed level pays once.
        Prefs::SetInt(PrefKeys::LuckyLevelStatus(0), 0);
        UIControllerState::SelectedLevel = 3;
        auto* obj = engine::CreateObject("Panel");
        auto* p = obj->AddComponent<GameStatePanel>();
        p->luckyLevels = {3};
        p->isLevelClearState = true;
        for (const char* s : {"a", "b", "c", "d", "e"}) p->ref_inventorySprites.emplace_back(s);
        p->ref_inventory = obj->AddComponent<engine::Image>();
        Frames(1);
        // Seeded right before the draw, so nothing that ran in the frame above can shift the
        // sequence.
        engine::Random::Seed(seed);
        const int before = Constants::GetTotalCash();
        p->showRewardPOP();
        const int n = p->luckyNo;
        seen.insert(n);
        ASSERT_TRUE(n >= 1 && n <= 4) << n;
        EXPECT_EQ(p->ref_inventory->sprite.name, std::string(1, char('a' + n - 1)));
        // For example, n = 3 shows "c" and pays 200, while n = 4 shows "d" and pays 0.
        EXPECT_EQ(Constants::GetTotalCash() - before, n == 4 ? 0 : 50 + 50 * n);
        EXPECT_EQ(Prefs::GetInt(PrefKeys::LuckyLevelStatus(0)), 1);
        // The frame lets the destruction take effect before the next panel is built.
        engine::Destroy(obj);
        Frames(1);
    }
    EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
