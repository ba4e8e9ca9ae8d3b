// A save that cannot be written is told to the player once, on screen, and is written as soon
// as the folder takes writes again.
#include "game/core/save_notice.h"

#include <gtest/gtest.h>

#include "content/scenes/save_notice_panel.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "tests/prefs/prefs_test_util.h"

using namespace game;

using prefs_test::TempDir;

// An addition of 50 to a stored 700 is made while the folder is read-only, and engine frames show
// the notice, let it run out and later carry the retried write; reopening the file must then give
// 750.
TEST(SaveNotice, ShowsOnceWhileTheSaveIsStuckAndTheChangesLandWhenItIsNot) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    // This store is a temporary, gone by the end of the statement, so 700 is stored before the
    // folder turns read-only.
    engine::PrefStore::Open(file)->SetInt("TotalCash", 700);
    prefs_test::ReadOnlyDir ro(dir.path());
    if (!ro.ok()) GTEST_SKIP() << "cannot make a folder read-only here";

    auto store = engine::PrefStore::Open(file);
    engine::Prefs::Use(store.get());
    engine::Engine eng;
    auto* notice = eng.AddService(std::make_unique<SaveNotice>(content::BuildSaveNotice));
    eng.Frame();
    EXPECT_EQ(notice->visibleText(),
              "Progress can't be saved right now: the save folder is read-only. It is kept and saved once that is "
              "fixed.");
    engine::Prefs::AddInt("TotalCash", 50);
    for (int i = 0; i < int(SaveNotice::kShowSeconds * 60) + 2; ++i) eng.Frame();
    EXPECT_EQ(notice->visibleText(), "");

    ro.MakeWritable();
    // The wait uses real time, up to 200 sleeps of 10 ms, and ends early once nothing is unsaved.
    for (int i = 0; i < 200 && store->UnsavedCount() > 0; ++i) {
        usleep(10000);
        eng.Frame();
    }
    EXPECT_EQ(store->UnsavedCount(), 0u);
    EXPECT_EQ(notice->visibleText(), "");  // once per run
    // Prefs was given a raw pointer, so it must let go before the store is destroyed.
    engine::Prefs::Use(nullptr);
    store.reset();
    EXPECT_EQ(engine::PrefStore::Open(file)->GetInt("TotalCash"), 750);
}
