/*
 * Checks the player's saved progress: switches, steering, cash, score and the keys they are stored
 * under. Writes go through Constants into the fixture's in-memory store, and many checks read the
 * raw key through Prefs, so a renamed key fails as well as a wrong value. Selections for the
 * current run live in statics instead, and ResetProcessState puts those back.
 */
#include <limits>

#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "spine_fixture.h"

using namespace game;

using engine::Prefs;

using ProgressStore = SpineTest;

// With nothing stored, the getters supply the defaults themselves. They must not save them, or the
// store would no longer be empty.
TEST_F(ProgressStore, FreshInstallReadsOnTiltAndZeroCash) {
    EXPECT_TRUE(Constants::isSoundOn());
    EXPECT_TRUE(Constants::isMusicOn());
    EXPECT_EQ(Constants::GetVehicleControl(), "tilt");
    EXPECT_EQ(Constants::GetTotalCash(), 0);
    EXPECT_EQ(Constants::GetTotalScore(), 0);
    EXPECT_TRUE(store->All().empty());  // reading writes nothing
    EXPECT_EQ(UIControllerState::SelectedMissionMode, 1);
    EXPECT_EQ(UIControllerState::SelectedLevel, 1);
    EXPECT_EQ(UIControllerState::LevelStar, 1);
}

// The stored number works the other way round from what one expects: 0 means on. Testing 2 and -1
// as well as 1 shows that the rule is "equal to 0", not "different from 1".
TEST_F(ProgressStore, SwitchesAreOnOnlyAtZero) {
    struct Case {
        int stored;
        bool on;
    } cases[] = {{0, true}, {1, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        Constants::setSound(c.stored);
        Constants::setMusic(c.stored);
        EXPECT_EQ(Prefs::GetInt("sound"), c.stored);
        EXPECT_EQ(Constants::isSoundOn(), c.on) << c.stored;
        EXPECT_EQ(Constants::isMusicOn(), c.on) << c.stored;
    }
    // The loop gave both switches the same value, which would hide a getter reading the other
    // one's key. Different values tell them apart.
    Constants::setSound(2);
    Constants::setMusic(0);
    EXPECT_FALSE(Constants::isSoundOn());
    EXPECT_TRUE(Constants::isMusicOn());
}

// Steering is by tilt only for the exact text "tilt"; a stored empty text must not read as the default.
TEST_F(ProgressStore, AnyTextButTiltSelectsButtons) {
    // "Tilt" and "tilt " show that case counts and that spaces are not trimmed. Each text must
    // also come back unchanged.
    for (const char* stored : {"", "buttons", "Tilt", "tilt ", "garbage"}) {
        Constants::SetVehicleControl(stored);
        EXPECT_EQ(Constants::GetVehicleControl(), stored);
        EXPECT_NE(Constants::GetVehicleControl(), "tilt");
    }
    Constants::SetVehicleControl("tilt");
    EXPECT_EQ(Prefs::GetString("VehicleControl"), "tilt");
}

// SetTotalCash adds to the balance despite its name, and ConsumeTotalCash subtracts and then stops
// at 0. The steps share one balance, so their order matters. Consuming 500 from 300 gives 0, not
// -200; consuming 10 from -100 also gives 0; consuming -25 from 0 gives 25.
TEST_F(ProgressStore, CashAddsAndConsumptionStopsAtZero) {
    struct Step {
        enum { Add, Consume } op;
        int arg;
        int expect;
    } steps[] = {
        {Step::Add, 300, 300},     {Step::Add, 150, 450},      {Step::Consume, 450, 0},
        {Step::Add, 300, 300},     {Step::Consume, 500, 0},    {Step::Add, 300, 300},
        {Step::Add, -400, -100},   // a negative add has no floor
        {Step::Consume, 10, 0},    {Step::Consume, -25, 25},
    };
    for (const auto& s : steps) {
        if (s.op == Step::Add) Constants::SetTotalCash(s.arg);
        else Constants::ConsumeTotalCash(s.arg);
        EXPECT_EQ(Prefs::GetInt("TotalCash"), s.expect) << (s.op == Step::Add ? "add " : "consume ") << s.arg;
    }
    // The score setter adds too: 7 and then 5 make 12.
    Constants::SetTotalScore(7);
    Constants::SetTotalScore(5);
    EXPECT_EQ(Prefs::GetInt("TotalScore"), 12);
}

// Three sums that don't fit an int: max - 5 + 100 is too large, 0 - min is one more than max, and
// -100 + min is too small. Each must stop at the nearer limit.
TEST_F(ProgressStore, HugeSumsSaturateInsteadOfWrapping) {
    const int max = std::numeric_limits<int>::max(), min = std::numeric_limits<int>::min();
    Constants::SetTotalCash(max - 5);
    Constants::SetTotalCash(100);
    EXPECT_EQ(Constants::GetTotalCash(), max);
    // Written directly, because SetTotalCash would add to the old balance.
    Prefs::SetInt("TotalCash", 0);
    Constants::ConsumeTotalCash(min);
    EXPECT_EQ(Constants::GetTotalCash(), max);
    Prefs::SetInt("TotalCash", -100);
    Constants::SetTotalCash(min);
    EXPECT_EQ(Constants::GetTotalCash(), min);
}

// Numbers are not padded, unlike in the analytics level events. Note that some keys have an
// underscore before the number and others don't; saved values are found by these exact texts.
TEST_F(ProgressStore, IndexedKeysAppendPlainDecimals) {
    EXPECT_EQ(PrefKeys::Vehicle(2), "Vehicle_2");
    EXPECT_EQ(PrefKeys::Color(0), "Color_0");
    EXPECT_EQ(PrefKeys::MissionMode(3), "MissionMode_3");
    EXPECT_EQ(PrefKeys::MissionModeStars(2, 7), "MissionModeStars_2_7");
    EXPECT_EQ(PrefKeys::MissionModeStars(1, 10), "MissionModeStars_1_10");
    EXPECT_EQ(PrefKeys::LuckyLevelStatus(4), "luckyLevelStatus4");
    EXPECT_EQ(PrefKeys::Replay(10), "Replay_10");
    EXPECT_EQ(PrefKeys::PlayStoreLink(1) + PrefKeys::Thumb(1) + PrefKeys::Large(1), "PlayStoreLink1Thumb1Large1");

    // Values stored for mode 2 must not show up under modes 1 and 3.
    Prefs::SetInt(PrefKeys::MissionModeStars(2, 7), 3);
    Prefs::SetInt(PrefKeys::MissionMode(2), 8);
    for (int mode : {1, 3}) {
        EXPECT_EQ(Prefs::GetInt(PrefKeys::MissionModeStars(mode, 7), 0), 0);
        EXPECT_FALSE(Prefs::HasKey(PrefKeys::MissionMode(mode)));
    }
}

TEST_F(ProgressStore, ResetProcessStateRestoresStartValues) {
    UIControllerState::SelectedMissionMode = 3;
    UIControllerState::SelectedLevel = 9;
    UIControllerState::LevelStar = 3;
    UIManagerState::isPlayerDieOnce = UIManagerState::isStarCollect = UIManagerState::isPause = true;
    UIManagerState::RingCrossingCounter = 12;
    // Static storage lets the lambda below use it without a capture. It also still exists when the
    // fixture's destructor resets the state again after the test body has returned.
    static int extra = 0;
    extra = 5;
    AddProcessStateReset([] { extra = 0; });
    ResetProcessState();
    EXPECT_EQ(UIControllerState::SelectedMissionMode, 1);
    EXPECT_EQ(UIControllerState::SelectedLevel, 1);
    EXPECT_EQ(UIControllerState::LevelStar, 1);
    EXPECT_FALSE(UIManagerState::isPlayerDieOnce || UIManagerState::isStarCollect || UIManagerState::isPause);
    EXPECT_EQ(UIManagerState::RingCrossingCounter, 0);
    EXPECT_EQ(extra, 0);
}
