#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/prefs/prefs.h"
#include "tests/prefs/prefs_test_util.h"

using prefs_test::TempDir;

// Writes land in the write-ahead log; the background checkpointer copies them into the main file
// without the game asking. A copy of the main file alone (no -wal) then holds them.
TEST(PrefStore, CommittedWritesReachTheMainFileWithoutTheCallerCheckpointing) {
    engine::log::SetEcho(false);
    TempDir dir;
    auto store = engine::PrefStore::Open(dir / "prefs.sqlite3");
    for (int i = 0; i < 50; ++i) store->SetInt("Key" + std::to_string(i), i);
    store->SetString("SelectedVehicle", "van");

    // The checkpoint runs shortly after the burst; copy only the main file once it has.
    std::unique_ptr<engine::PrefStore> copy;
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        std::filesystem::remove_all(dir / "copy", ec);
        std::filesystem::create_directories(dir / "copy");
        std::filesystem::copy_file(dir / "prefs.sqlite3", dir / "copy" / "prefs.sqlite3");
        copy = engine::PrefStore::Open(dir / "copy" / "prefs.sqlite3");
        if (copy->GetString("SelectedVehicle") == "van") break;
        copy.reset();
    }
    ASSERT_TRUE(copy) << "the main file never received the writes";
    EXPECT_EQ(copy->GetInt("Key49", -1), 49);
    EXPECT_EQ(store->GetInt("Key49", -1), 49);
}

// In a long unbroken stream the checkpointer copies pages while the game writes. What a crash
// leaves (the main file and the log, no index) must hold every write that had returned. Copies
// are taken at several points of the stream.
TEST(PrefStore, ACrashInALongStreamOfWritesLosesNoReturnedWrite) {
    engine::log::SetEcho(false);
    TempDir dir;
    auto store = engine::PrefStore::Open(dir / "prefs.sqlite3");
    int copies = 0;
    for (int i = 1; i <= 3000; ++i) {
        store->SetInt("Count", i);
        if (i % 7 == 0) store->SetString("Note" + std::to_string(i % 5), std::string(size_t(200 + i % 300), 'x'));
        if (i % 600 != 0) continue;
        const auto crash = dir / ("crash" + std::to_string(i));
        std::filesystem::create_directories(crash);
        std::filesystem::copy_file(dir / "prefs.sqlite3", crash / "prefs.sqlite3");
        std::filesystem::copy_file(dir / "prefs.sqlite3-wal", crash / "prefs.sqlite3-wal");
        auto after = engine::PrefStore::Open(crash / "prefs.sqlite3");
        EXPECT_EQ(after->GetInt("Count", -1), i);
        for (int n = 0; n < 5; ++n) EXPECT_FALSE(after->GetString("Note" + std::to_string(n)).empty()) << n;
        ++copies;
    }
    EXPECT_EQ(copies, 5);
}
