// The game on a data folder that misbehaves: read-only, a full disk, a save that is a folder, a
// write-ahead log left by a killed run. What the player keeps is checked through --dump-prefs.
// (A data folder that is a file: see command_line_test.cpp.)
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <nlohmann/json.hpp>

#include "tests/prefs/prefs_test_util.h"
#include "tests/reliability/run_game.h"

using prefs_test::ReadBytes;
using prefs_test::TempDir;
using reliability::RunGame;
namespace fs = std::filesystem;

namespace {

// Missions under the sanitizers run about ten times slower: those builds play fewer of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPlayed = 1, kReadOnlyMissions = 3;
#else
constexpr int kPlayed = 2, kReadOnlyMissions = 12;
#endif

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class FileSystemFaults : public ::testing::Test {
protected:
    // Plays two missions into `data` and returns the dump of what is stored.
    nlohmann::json PlaySome(const fs::path& data, int missions = kPlayed) {
        const auto r = Run(data, {"--autoplay", "--missions", std::to_string(missions)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Dump(data);
    }
    reliability::GameRun Run(const fs::path& data, std::vector<std::string> more) {
        std::vector<std::string> args{"--headless", "--data-dir", data.string(), "--log", (dir / "game.log").string()};
        args.insert(args.end(), more.begin(), more.end());
        return RunGame(args, dir.path());
    }
    nlohmann::json Dump(const fs::path& data) {
        const auto r = RunGame({"--dump-prefs", "--data-dir", data.string()}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    TempDir dir;
};

// Plays on with the stored progress, says once why nothing is saved, ends, and keeps the save.
TEST_F(FileSystemFaults, AReadOnlyDataFolderPlaysOnAndKeepsTheSave) {
    const fs::path data = dir / "data";
    const auto before = PlaySome(data);
    ASSERT_GT(before["TotalCash"]["value"].get<int>(), 0);
    prefs_test::ReadOnlyDir ro(data);
    if (!ro.ok()) GTEST_SKIP() << "cannot make a folder read-only here";

    const auto r = Run(data, {"--autoplay", "--missions", std::to_string(kReadOnlyMissions), "--report",
                              (dir / "r.json").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto report = nlohmann::json::parse(ReadBytes(dir / "r.json"));
    ASSERT_EQ(report["missions"].size(), size_t(kReadOnlyMissions));
    EXPECT_EQ(report["missions"][0]["outcome"], "complete");
    // The first mission starts from the stored progress: the level after those played.
    EXPECT_EQ(report["missions"][0]["level"], kPlayed + 1);
    EXPECT_EQ(Count(r.err, "the save folder is read-only"), 1) << r.err;
    EXPECT_EQ(Count(r.err, "cannot save"), 0) << "no flood";
    EXPECT_EQ(Dump(data), before);
}

TEST_F(FileSystemFaults, AFullDiskPlaysOnAndSavesOnceThereIsRoomAgain) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a small tmpfs";
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{disk};

    const fs::path data = disk / "data";
    const auto before = PlaySome(data);
    {
        // Fill what is left.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(64 * 1024, 'f');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    const auto r = Run(data, {"--autoplay", "--missions", std::to_string(kPlayed)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Count(r.err, "cannot save"), 1) << r.err;
    EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
    const auto during = Dump(data);
    EXPECT_EQ(during, before);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();

    fs::remove(disk / "filler");
    const auto after = PlaySome(data);
    EXPECT_GT(after["TotalCash"]["value"].get<int>(), before["TotalCash"]["value"].get<int>());
}

TEST_F(FileSystemFaults, ASaveThatIsAFolderIsMovedAsideAndTheGameStartsFresh) {
    const fs::path data = dir / "data";
    fs::create_directories(data / "prefs.sqlite3" / "inside");
    const auto r = Run(data, {"--frames", "30"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("a directory is in its place"), std::string::npos) << r.err;
    int aside = 0;
    for (const auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().rfind("prefs.sqlite3.corrupt-", 0) == 0 && fs::is_directory(e.path() / "inside"))
            ++aside;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(fs::is_regular_file(data / "prefs.sqlite3"));
}

// A run killed before its log was written back leaves the commits in the -wal file: they count.
TEST_F(FileSystemFaults, ALeftoverWriteAheadLogIsReplayed) {
    const fs::path data = dir / "data";
    PlaySome(data, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET ivalue = 4321 WHERE key = 'TotalCash'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_GT(fs::file_size(data / "prefs.sqlite3-wal"), 0u);

    EXPECT_EQ(Dump(data)["TotalCash"]["value"], 4321);
    const auto r = Run(data, {"--frames", "30"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Dump(data)["TotalCash"]["value"], 4321);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
}

}  // namespace
