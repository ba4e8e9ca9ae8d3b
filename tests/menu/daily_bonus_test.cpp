// The daily bonus in the "MainMenu" scene, pressed as a player presses it, with the calendar
// clock pinned so days pass on demand.
#include <chrono>

#include "content/scenes/scene_registry.h"
#include "content/tables/tables.h"
#include "engine/core/log.h"
#include "engine/platform/wall_clock.h"
#include "game/core/pref_keys.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;
using namespace std::chrono_literals;

namespace {

// Drives the menu's daily bonus through its real scene, with two separate clocks. Frames moves
// game time, which the popup's delay runs on, while the calendar moves only when a test calls Set
// or Advance. A test seeds the stored progress with CollectedBefore, loads the menu with Visit,
// then reads the popup through objects found by name and taps buttons. The pinned clock is
// process-wide, so the destructor gives it back to the system for tests that follow. Two plain
// tests at the end cover the time text the bonus stores and the parser of its reward table.
class DailyBonus : public MenuTest {
protected:
    DailyBonus() {
        engine::WallClock::Set(kStart);
        content::RegisterGameScenes(eng);
    }
    ~DailyBonus() override { engine::WallClock::UseSystem(); }

    // A fresh visit to the menu, run for `seconds` of game time.
    void Visit(double seconds = 1.1) {
        eng.LoadSceneNow("MainMenu");
        // At 60 frames a second the default 1.1 s gives 66 frames, just past the one-second delay
        // before the popup opens. A much shorter visit would find it closed even when a reward is
        // due.
        Frames(int(seconds * 60));
    }
    engine::GameObject* Obj(const std::string& name) const {
        for (engine::GameObject* o : eng.AllObjects())
            if (o->name == name) return o;
        ADD_FAILURE() << "no object " << name;
        return nullptr;
    }
    bool PopUpOpen() const { return Obj("DailyBonusPopUp")->activeInHierarchy(); }
    engine::Button* Day(int day) const { return Obj("DailyBonusDay" + std::to_string(day))->GetComponent<engine::Button>(); }
    // Which days are usable, as "1" / "0" per day, day 1 first.
    std::string Usable() const {
        std::string s;
        for (int d = 1; d <= 7; ++d) s += Day(d)->interactable ? '1' : '0';
        return s;
    }
    // Child 0 of a day button is its collected mark and child 1, read by Amount, its payout text,
    // so the order of the children matters here. The mark's own flag is read, which gives the same
    // answer while the popup is closed.
    std::string Marks() const {
        std::string s;
        for (int d = 1; d <= 7; ++d) s += Day(d)->transform().GetChild(0)->gameObject().activeSelf() ? '1' : '0';
        return s;
    }
    std::string Amount(int day) const {
        return Day(day)->transform().GetChild(1)->gameObject().GetComponent<engine::Text>()->text;
    }
    bool Tap(const std::string& name) { return engine::UIEventSystem::Click(*Obj(name)); }
    // As if day `collected` (1-based count of days taken) was collected `ago` before now.
    void CollectedBefore(int collected, std::chrono::seconds ago) {
        Prefs::SetInt(PrefKeys::HasLogin, 0);
        // The stored count runs from 0 to 6: seven days taken wraps to 0, which is how a new week
        // begins.
        Prefs::SetInt(PrefKeys::CurrentGiftCollected, collected % 7);
        engine::LocalTime then = kStart;
        // Only the instant moves; the offset of +01:00 stays. With 30h the stored text is
        // 2026-03-27T17:00:00+01:00. The time is counted back from kStart, not from the current
        // clock, so a test that has advanced the clock must reset it first. A negative value puts
        // the collection in the future.
        then.instant -= ago;
        Prefs::SetString(PrefKeys::LoginDayTime, engine::ToIso8601(then));
    }

    const std::vector<int>& amounts = content::tables::BonusTables().dailyRewards;
    // The instant is held in UTC with the offset beside it: 22:00 UTC plus 60 minutes reads as
    // 23:00 on 28 March.
    static inline const engine::LocalTime kStart{
        std::chrono::sys_days{std::chrono::year{2026} / 3 / 28} + 22h, std::chrono::minutes{60}};
};

TEST_F(DailyBonus, FirstStartOffersDayOneAfterASecondAndClosingOffersItAgain) {
    // Stops the test here if the table is short, because amounts[6] is read below.
    ASSERT_EQ(amounts.size(), 7u);
    eng.LoadSceneNow("MainMenu");
    // 50 frames are about 0.83 s, still short of the delay; the 15 that follow make 65, about 1.08
    // s.
    Frames(50);
    EXPECT_FALSE(PopUpOpen());
    // The first start stores a reference time at once, before the popup opens, while HasLogin
    // stays unset until later.
    EXPECT_TRUE(Prefs::HasKey(PrefKeys::LoginDayTime));
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::HasLogin));
    Frames(15);
    ASSERT_TRUE(PopUpOpen());
    EXPECT_EQ(Usable(), "1000000");
    EXPECT_EQ(Marks(), "0000000");
    EXPECT_EQ(Amount(1), "X" + std::to_string(amounts[0]));
    EXPECT_EQ(Amount(7), "X" + std::to_string(amounts[6]));

    ASSERT_TRUE(Tap("DailyBonusCloseButton"));
    EXPECT_FALSE(PopUpOpen());
    // Closing without collecting does not start the day-long wait, so five minutes later day one
    // is offered again.
    engine::WallClock::Advance(5min);
    Visit();
    EXPECT_TRUE(PopUpOpen());
    EXPECT_EQ(Usable(), "1000000");
}

TEST_F(DailyBonus, CollectingPaysMarksPlaysTheCoinAndWaitsMoreThanADay) {
    Prefs::SetInt(PrefKeys::TotalCash, 40);
    CollectedBefore(2, 30h);
    Visit();
    ASSERT_TRUE(PopUpOpen());
    EXPECT_EQ(Marks(), "1100000");
    EXPECT_EQ(Usable(), "0010000");
    // Click reports false for a button that is not interactable, so this also proves that nothing
    // was paid for a later day.
    EXPECT_FALSE(Tap("DailyBonusDay4"));  // not due

    engine::log::Capture log;
    ASSERT_TRUE(Tap("DailyBonusDay3"));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::TotalCash), 40 + amounts[2]);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::CurrentGiftCollected), 3);
    // Collecting stores the pinned time in local form with its offset, and the next wait is
    // measured from it.
    EXPECT_EQ(Prefs::GetString(PrefKeys::LoginDayTime), "2026-03-28T23:00:00+01:00");
    EXPECT_EQ(Marks(), "1110000");
    EXPECT_EQ(Usable(), "0000000");
    // The buttons are switched off within the same tap, so a second tap in the still open popup
    // cannot pay again.
    EXPECT_FALSE(Tap("DailyBonusDay3"));  // one payout per day
    EXPECT_EQ(Prefs::GetInt(PrefKeys::TotalCash), 40 + amounts[2]);
    EXPECT_TRUE(log.Contains("particle has been shown"));
    EXPECT_EQ(audio->Count("coin", engine::AudioEvent::Kind::OneShot), 1);
    // The cash label catches up on the next frame, not inside the tap.
    Frames(1);
    EXPECT_EQ(Obj("TotalCash")->GetComponent<engine::Text>()->text, std::to_string(40 + amounts[2]));
    auto bursts = [&] {
        int n = 0;
        // Matching by prefix still counts a burst whose name carries a suffix.
        for (engine::GameObject* o : eng.AllObjects()) n += o->name.starts_with("CoinsEffect") ? 1 : 0;
        return n;
    };
    EXPECT_EQ(bursts(), 1);
    // With the frame above this makes 126 frames, 2.1 s, just past the burst's two seconds.
    Frames(125);
    EXPECT_EQ(bursts(), 0) << "the burst is gone after two seconds";
}

// Menu starts at a time after the last collection; the popup opens only past 24 hours.
TEST_F(DailyBonus, DueOnlyStrictlyMoreThanADayAfterTheLastCollection) {
    const struct {
        std::chrono::seconds since;
        // Exactly 24h is not yet due, while nine days still offers day four and not a later one.
        // The -1h row is a collection in the future, as after the clock was set back, and it must
        // not pay.
        bool due;
    } rows[] = {{23h + 59min, false}, {24h, false}, {24h + 1min, true}, {9 * 24h, true}, {-1h, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.since.count()) + " s after collecting");
        CollectedBefore(3, row.since);
        Visit();
        EXPECT_EQ(PopUpOpen(), row.due);
        EXPECT_EQ(Usable(), row.due ? "0001000" : "0000000");
        EXPECT_EQ(Prefs::GetInt(PrefKeys::CurrentGiftCollected), 3) << "skipping days never resets the cycle";
    }
}

TEST_F(DailyBonus, DaySevenStartsTheWeekAgain) {
    CollectedBefore(6, 25h);
    Visit();
    ASSERT_EQ(Usable(), "0000001");
    const int before = Prefs::GetInt(PrefKeys::TotalCash);
    ASSERT_TRUE(Tap("DailyBonusDay7"));
    EXPECT_EQ(Prefs::GetInt(PrefKeys::TotalCash), before + amounts[6]);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::CurrentGiftCollected), 0);

    // The collection above was stamped at kStart, so this is one minute past its 24 hours. The
    // marks of the finished week are gone at this visit.
    engine::WallClock::Advance(24h + 1min);
    Visit();
    EXPECT_EQ(Marks(), "0000000");
    EXPECT_EQ(Usable(), "1000000");
}

// A reference time written in a regional format (or garbage, or another kind) is replaced by
// now: nothing is offered at that start, and the reward comes due a day later, not never.
TEST_F(DailyBonus, UnreadableStoredTimeRecoversADayLater) {
    // The last text is well formed but has no offset, so it names no definite instant and counts
    // as unreadable too.
    for (const char* stored : {"3/28/2026 9:30:00 PM", "28.03.2026 21:30:00", "", "2026-03-28T21:30:00"}) {
        SCOPED_TRACE(stored);
        CollectedBefore(2, 30h);
        Prefs::SetString(PrefKeys::LoginDayTime, stored);
        engine::log::Capture log;
        Visit();
        EXPECT_FALSE(PopUpOpen());
        EXPECT_TRUE(log.Contains("cannot be read"));
        // The clock stands still during the visit, so the replaced time can be compared exactly.
        EXPECT_EQ(Prefs::GetString(PrefKeys::LoginDayTime), engine::ToIso8601(engine::WallClock::Now()));
        engine::WallClock::Advance(24h + 1min);
        Visit();
        EXPECT_TRUE(PopUpOpen());
        // Two days were collected before the text was spoilt, and day three is still the next:
        // only the time is replaced, not the progress.
        EXPECT_EQ(Usable(), "0010000");
        // CollectedBefore counts from kStart, so the day added above has to be undone before the
        // next row.
        engine::WallClock::Set(kStart);
    }
}

TEST_F(DailyBonus, MenuButtonShowsTheWeekReadOnlyWhenNothingIsDue) {
    CollectedBefore(4, 2h);
    Visit();
    ASSERT_FALSE(PopUpOpen());
    ASSERT_TRUE(Tap("DailyBonusButton"));
    EXPECT_TRUE(PopUpOpen());
    EXPECT_EQ(Marks(), "1111000");
    EXPECT_EQ(Usable(), "0000000");
    EXPECT_EQ(audio->Count("button_click", engine::AudioEvent::Kind::OneShot), 1);
    ASSERT_TRUE(Tap("DailyBonusCloseButton"));
    EXPECT_FALSE(PopUpOpen());
}

TEST(WallClockText, IsoTextRoundTripsAndRejectsWhatItCannotPlace) {
    using engine::LocalTime;
    const auto at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 31} + 23h + 30min + 5s;
    // -330 minutes is -05:30, which covers a negative offset with a half hour.
    for (auto offset : {std::chrono::minutes{0}, std::chrono::minutes{60}, std::chrono::minutes{-330}}) {
        const LocalTime t{at, offset};
        const auto back = engine::ParseIso8601(engine::ToIso8601(t));
        ASSERT_TRUE(back) << engine::ToIso8601(t);
        EXPECT_EQ(*back, t);
    }
    // 23:30:05 UTC plus 90 minutes crosses midnight and the year, so the written date differs from
    // the UTC one. A zero offset is written as Z.
    EXPECT_EQ(engine::ToIso8601({at, std::chrono::minutes{90}}), "2027-01-01T01:00:05+01:30");
    EXPECT_EQ(engine::ToIso8601({at, std::chrono::minutes{0}}), "2026-12-31T23:30:05Z");
    // The parser accepts an offset without a colon and drops the fraction of a second.
    EXPECT_EQ(engine::ParseIso8601("2027-01-01T01:00:05.250+0130")->instant, at);
    // In order: a day the month lacks, hour 24, no offset, a space for the T, an offset out of
    // range, trailing text, and a regional format.
    for (const char* bad : {"2026-02-30T10:00:00Z", "2026-12-31T24:00:00Z", "2026-12-31T10:00:00", "2026-12-31 10:00:00Z",
                            "2026-12-31T10:00:00+25:00", "2026-12-31T10:00:00Zjunk", "12/31/2026 10:00:00 AM", ""})
        EXPECT_FALSE(engine::ParseIso8601(bad)) << bad;
}

TEST(BonusTables, ShippedTableIsReadAndABrokenOneNamesItsField) {
    EXPECT_EQ(content::tables::BonusTables().dailyRewards.size(), 7u);
    // The message gives the path to the field with a zero-based index, so daily_rewards[6] is day
    // seven. A wrong count, a value out of range, a missing field and broken JSON are told apart.
    const struct {
        const char* doc;
        const char* error;
    } rows[] = {
        {R"({"daily_rewards": [1, 2, 3], "lucky_levels": []})", "bonuses.json: daily_rewards: must hold 7 entries, not 3"},
        {R"({"daily_rewards": [1, 2, 3, 4, 5, 6, -7], "lucky_levels": []})", "bonuses.json: daily_rewards[6]: must be 0 to 1000000, not -7"},
        {R"({"daily_rewards": [1, 2, 3, 4, 5, 6, 7], "lucky_levels": [11]})", "bonuses.json: lucky_levels[0]: must be 1 to 10, not 11"},
        {R"({"daily_rewards": [1, 2, 3, 4, 5, 6, 7]})", "bonuses.json: lucky_levels: is missing"},
        {"{", "bonuses.json: (document): is not valid JSON"},
    };
    for (const auto& row : rows) {
        std::string error;
        EXPECT_FALSE(content::tables::ParseBonuses(row.doc, &error));
        EXPECT_EQ(error, row.error);
    }
}

}  // namespace
