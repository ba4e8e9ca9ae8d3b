/*
 * Exercises the key-value preference store through its public calls, by writing values, reading
 * them back and comparing. Where persistence matters, a test opens a SQLite file in a temporary
 * folder, lets that store go, then opens a second one on the same path, so what it reads has been
 * through the file; the others use an in-memory store. Log output is captured where a refused read
 * must warn once per key. Declared ranges and the facade's current store are process-wide state,
 * so the tests that set them reset them at the end.
 */
#include "engine/prefs/prefs.h"

#include "engine/core/log.h"
#include "tests/prefs/prefs_test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

using engine::PrefKind;
using engine::PrefStore;
using prefs_test::TempDir;

namespace {

// Values that tend to get mangled on the way through SQL: extremes, signed zero, NaN,
// quotes, embedded NUL, bytes that are not UTF-8.
TEST(PrefStore, EveryKindRoundTripsExactlyThroughTheFile) {
    // Keys must differ across the three lists: a key holds one kind, and the size check below adds
    // the lengths, 5 + 7 + 7 = 19 entries.
    const std::pair<std::string, int> ints[] = {
        {"TotalCash", 450}, {"min", std::numeric_limits<int>::min()}, {"max", std::numeric_limits<int>::max()},
        {"neg", -1}, {"zero", 0}};
    const std::pair<std::string, float> floats[] = {
        {"Energy", 9.0f},
        {"tenth", 0.1f},
        {"negzero", -0.0f},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"inf", -std::numeric_limits<float>::infinity()},
        {"denorm", std::numeric_limits<float>::denorm_min()},
        {"big", std::numeric_limits<float>::max()}};
    // The explicit lengths 3 and 4 keep the bytes after the embedded NUL; a plain literal would
    // stop there and leave "a" and "k". The key and value with quotes would alter the table if
    // they were ever pasted into SQL text.
    const std::pair<std::string, std::string> strings[] = {
        {"VehicleControl", "buttons"},
        {"empty", ""},
        {"utf8", "Gar\xc3\xa1ge \xe2\x9c\x93"},
        {"nul", std::string("a\0b", 3)},
        {"notutf8", "\xff\xfe"},
        {"x'); DROP TABLE prefs; --", "'; DELETE FROM prefs; --"},
        {std::string("k\0ey", 4), "key with a NUL"}};

    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    {
        auto store = PrefStore::Open(file);
        ASSERT_TRUE(store->CanWrite());
        for (const auto& [k, v] : ints) store->SetInt(k, v);
        for (const auto& [k, v] : floats) store->SetFloat(k, v);
        for (const auto& [k, v] : strings) store->SetString(k, v);
    }
    auto store = PrefStore::Open(file);
    EXPECT_EQ(store->All().size(), std::size(ints) + std::size(floats) + std::size(strings));
    // The default 7 is not among the stored ints, so a lost key cannot pass for a match.
    for (const auto& [k, v] : ints) EXPECT_EQ(store->GetInt(k, 7), v) << k;
    // Exact bits as stored (the getters refuse NaN and infinities, see below).
    std::map<std::string, float> stored;
    for (const auto& e : store->All())
        if (e.kind == PrefKind::Float) stored[e.key] = e.f;
    // Bits are compared because NaN never equals itself and -0.0f equals 0.0f. A missing key makes
    // stored[k] 0.0f, whose bits are all zero, and that matches none of the listed floats.
    for (const auto& [k, v] : floats) EXPECT_EQ(std::bit_cast<uint32_t>(stored[k]), std::bit_cast<uint32_t>(v)) << k;
    EXPECT_EQ(std::bit_cast<uint32_t>(store->GetFloat("negzero", 7.0f)), std::bit_cast<uint32_t>(-0.0f));
    for (const auto& [k, v] : strings) EXPECT_EQ(store->GetString(k, "default"), v) << k;
}

TEST(PrefStore, KeysAreCaseSensitiveAndHoldOneKind) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    engine::log::Capture cap;
    {
        auto store = PrefStore::Open(file);
        store->SetInt("TotalCash", 1);
        store->SetInt("totalcash", 2);
        store->SetInt("Mixed", 5);
        store->SetString("Mixed", "now text");  // replaces the int
        EXPECT_EQ(store->GetInt("TotalCash"), 1);
        EXPECT_EQ(store->GetInt("totalcash"), 2);
        EXPECT_FALSE(store->HasKey("TOTALCASH"));
    }
    auto store = PrefStore::Open(file);
    const auto all = store->All();
    // Stops here on a wrong size, since all[0] is indexed next. The order is by byte, so 'M' comes
    // before 'T' and 'T' before 't'.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].key, "Mixed");
    EXPECT_EQ(all[0].kind, PrefKind::String);
    EXPECT_EQ(all[0].s, "now text");

    // Reading text as a number (or the reverse) yields the caller's default and one warning per key.
    cap.Clear();
    EXPECT_TRUE(store->HasKey("Mixed"));
    // Two different defaults show that each call returns its own, not one remembered from the
    // first refusal. Three mismatched reads of this key must still log one line.
    EXPECT_EQ(store->GetInt("Mixed", 42), 42);
    EXPECT_EQ(store->GetInt("Mixed", 43), 43);
    EXPECT_EQ(store->GetFloat("Mixed", 1.5f), 1.5f);
    EXPECT_EQ(store->GetString("TotalCash", "none"), "none");
    EXPECT_EQ(cap.Count("\"Mixed\""), 1);
    EXPECT_EQ(cap.Count("\"TotalCash\""), 1);
}

// A number stored with the other numeric kind reads converted when that is exact; when it is not,
// the default is read and the stored value survives the next write in prefs_replaced.
TEST(PrefStore, NumbersOfTheOtherKindConvertWhenExactAndAreKeptWhenNot) {
    // One table serves both kinds because a double holds each of these values exactly, including
    // the 32-bit ints.
    struct Case {
        const char* key;
        bool storeFloat;
        double stored;
        bool readFloat;
        double expect;  // what the read gives (default 7 when it cannot convert)
    };
    // 2.5 has a fraction and 1e12 is above the int maximum 2147483647, so neither becomes an int.
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold; it would round to
    // 16777216.
    const Case cases[] = {
        {"TotalCash", true, 12345.0, false, 12345}, {"Half", true, 2.5, false, 7},
        {"Huge", true, 1e12, false, 7},             {"Count", false, 42, true, 42},
        {"Wide", false, 16777217, true, 7},         {"Neg", false, -3, true, -3},
    };
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    {
        auto store = PrefStore::Open(file);
        for (const Case& c : cases) {
            if (c.storeFloat) store->SetFloat(c.key, float(c.stored));
            else store->SetInt(c.key, int(c.stored));
        }
    }
    auto store = PrefStore::Open(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const double got = c.readFloat ? double(store->GetFloat(c.key, 7.0f)) : double(store->GetInt(c.key, 7));
        EXPECT_EQ(got, c.expect);
        // The caller writes back what it read, in its own kind.
        if (c.readFloat) store->SetFloat(c.key, float(got) + 1);
        else store->SetInt(c.key, int(got) + 1);
    }
    // 12345 was read from a float, and 12345 + 1 was written back as an int.
    EXPECT_EQ(store->GetInt("TotalCash"), 12346);
    // Let go of the store first, so the raw connection below reads what it left in the file.
    store.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, fvalue, ivalue FROM prefs_replaced WHERE key IN ('Half','Wide')", -1, &q,
                                 nullptr),
              SQLITE_OK);
    std::map<std::string, double> kept;
    while (sqlite3_step(q) == SQLITE_ROW) {
        // The text pointer belongs to the statement and lasts only until the next step, so the key
        // is copied into a string.
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        // Half was stored as a float and Wide as an int, so each is read from the column of its
        // old kind. Reading 64-bit ints keeps 16777217 exact.
        kept[key] = key == "Half" ? sqlite3_column_double(q, 1) : double(sqlite3_column_int64(q, 2));
    }
    // The statement has to be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(q);
    sqlite3_close(db);
    EXPECT_EQ(kept, (std::map<std::string, double>{{"Half", 2.5}, {"Wide", 16777217}}));
}

// Stored numbers that are not numbers, or outside what the key can hold, read as the default.
TEST(PrefStore, NonFiniteAndOutOfRangeNumbersReadAsTheDefault) {
    // The trailing star matches by prefix: MissionMode_2 falls under 1 to 10, while
    // MissionModeStars_2_1 does not, having no underscore after MissionMode.
    PrefStore::SetRanges({{"Energy", 0, 1000}, {"MissionMode_*", 1, 10}});
    auto store = PrefStore::OpenInMemory();
    engine::log::Capture cap;
    store->SetFloat("Energy", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(store->GetFloat("Energy", 0.0f), 0.0f);
    EXPECT_EQ(store->GetFloat("Energy", 0.0f), 0.0f);
    store->SetFloat("Free", std::numeric_limits<float>::infinity());
    EXPECT_EQ(store->GetFloat("Free", 3.0f), 3.0f);
    store->SetFloat("Free", -0.0f);
    // The sign is tested because -0.0f == 0.0f would hold for either zero.
    EXPECT_TRUE(std::signbit(store->GetFloat("Free", 3.0f)));
    store->SetInt("MissionMode_2", -3);
    EXPECT_EQ(store->GetInt("MissionMode_2", 1), 1);
    // 10 is the upper limit itself and reads back, so ranges include their ends.
    store->SetInt("MissionMode_3", 10);
    EXPECT_EQ(store->GetInt("MissionMode_3", 1), 10);
    store->SetInt("MissionModeStars_2_1", 9);  // another key, no range declared
    EXPECT_EQ(store->GetInt("MissionModeStars_2_1"), 9);
    // Above the limit of 1000, so this is the third refused read of Energy, after two of NaN, and
    // the warning count stays at one.
    store->SetFloat("Energy", 1e9f);
    EXPECT_EQ(store->GetFloat("Energy", 0.0f), 0.0f);
    EXPECT_EQ(cap.Count("\"Energy\""), 1);  // once per key
    EXPECT_EQ(cap.Count("\"MissionMode_2\""), 1);
    EXPECT_EQ(cap.Count("\"Free\""), 1);
    // Ranges are set on the class, not on this store, and would otherwise carry over into later
    // tests in the process.
    PrefStore::SetRanges({});
}

TEST(PrefStore, AbsentKeysReadAsTheCallersDefault) {
    auto store = PrefStore::OpenInMemory();
    EXPECT_FALSE(store->HasKey("sound"));
    // With no default given, an absent int reads as 0 and an absent string as empty.
    EXPECT_EQ(store->GetInt("sound"), 0);
    EXPECT_EQ(store->GetInt("MissionMode_2", 1), 1);
    EXPECT_EQ(store->GetFloat("Energy", 10.0f), 10.0f);
    EXPECT_EQ(store->GetString("VehicleControl", "tilt"), "tilt");
    EXPECT_EQ(store->GetString("LoginDayTime"), "");
    store->SetString("HasLogin", "");
    EXPECT_TRUE(store->HasKey("HasLogin"));  // an empty value is still present
}

TEST(PrefStore, DumpJsonListsEveryKeySortedWithItsKind) {
    auto store = PrefStore::OpenInMemory();
    store->SetString("b", "\xff");  // not UTF-8: must not make the dump throw
    store->SetFloat("c", 0.1f);
    store->SetInt("a", -3);

    // Written as b, c, a and listed as a, b, c.
    const auto all = store->All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].key, "a");
    EXPECT_EQ(all[2].key, "c");

    const auto doc = nlohmann::json::parse(store->DumpJson());
    EXPECT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc["a"]["kind"], "int");
    EXPECT_EQ(doc["a"]["value"], -3);
    EXPECT_EQ(doc["b"]["kind"], "string");
    EXPECT_EQ(doc["c"]["kind"], "float");
    // The JSON number is parsed as a double, and 0.1 as a double differs from 0.1f, so it is
    // narrowed before comparing.
    EXPECT_EQ(static_cast<float>(doc["c"]["value"].get<double>()), 0.1f);
    EXPECT_EQ(doc.begin().key(), "a");
}

TEST(Prefs, FacadeUsesTheChosenStoreOrAProcessWideFallback) {
    engine::Prefs::Use(nullptr);
    engine::Prefs::SetInt("TotalCash", 300);
    EXPECT_EQ(engine::Prefs::GetInt("TotalCash"), 300);
    // Keeps the fallback's address, to check later that clearing the choice returns to this same
    // object and not a new one.
    PrefStore& fallback = engine::Prefs::Store();

    auto mine = PrefStore::OpenInMemory();
    engine::Prefs::Use(mine.get());
    EXPECT_EQ(&engine::Prefs::Store(), mine.get());
    EXPECT_FALSE(engine::Prefs::HasKey("TotalCash"));
    engine::Prefs::SetFloat("Energy", 4.5f);
    engine::Prefs::SetString("VehicleControl", "buttons");
    EXPECT_EQ(mine->GetFloat("Energy"), 4.5f);
    EXPECT_EQ(engine::Prefs::GetString("VehicleControl", "tilt"), "buttons");
    // The write went to the chosen store alone.
    EXPECT_FALSE(fallback.HasKey("Energy"));

    // The facade was given a raw pointer, so it must let go of it before mine is destroyed at the
    // end of the test.
    engine::Prefs::Use(nullptr);
    EXPECT_EQ(&engine::Prefs::Store(), &fallback);
    EXPECT_EQ(engine::Prefs::GetInt("TotalCash"), 300);
}

}  // namespace
