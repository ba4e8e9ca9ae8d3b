// What survives a killed process, a damaged file and a disk that stops taking writes.
#include "engine/prefs/prefs.h"

#include "engine/core/log.h"
#include "tests/prefs/prefs_test_util.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <csignal>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using engine::PrefsError;
using engine::PrefStore;
using prefs_test::AnyLineHasBoth;
using prefs_test::ReadBytes;
using prefs_test::TempDir;
using prefs_test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// ---- killed process ------------------------------------------------------------------------

struct KillCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool childKillsItself;  // right after its last write returns; otherwise the parent kills it mid-burst
    // Without this, GoogleTest would print the parameter as raw bytes.
    friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

class KilledWriter : public ::testing::TestWithParam<KillCase> {};

// A child process writes rounds of preferences and sends the round number through a pipe once the
// three writes have returned. The parent reads these numbers until the child is dead, then opens
// the same file and demands everything up to the last number received.
TEST_P(KilledWriter, LosesNoWriteThatHadReturned) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    constexpr int kBurst = 150;       // self-kill: writes this many rounds
    constexpr int kKillAfter = 150;   // parent kill: after this many acknowledged rounds
    const bool self = GetParam().childKillsItself;

    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    // Neither side has a store open at this point. A SQLite connection must not be carried across
    // fork, so child and parent each open their own afterwards.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(acks[0]);
        engine::log::SetEcho(false);
        try {
            auto store = PrefStore::Open(file);
            // The million rounds only keep the child busy until the parent's signal arrives; it is
            // not meant to reach the end.
            for (int n = 0; self ? n < kBurst : n < 1000000; ++n) {
                store->SetInt(fmt::format("i{}", n), n);
                // A quarter is exact in binary and these numbers are small enough for a float to
                // hold n + 0.25 without rounding, so the parent may compare with plain equality.
                store->SetFloat(fmt::format("f{}", n), n + 0.25f);
                store->SetString("last", std::to_string(n));  // the same key, overwritten each round
                // Must stay after the three writes: the number is the proof that they returned.
                // Sent earlier, it would make the parent demand values that were never promised.
                if (write(acks[1], &n, sizeof n) != sizeof n) _exit(4);
            }
            // SIGKILL cannot be caught, so no destructor runs and the store gets no chance to
            // close in order.
            if (self) raise(SIGKILL);
        } catch (...) {
            // _exit skips the exit handlers and stream buffers copied from the parent's test run.
            // The codes 3, 4 and 0 tell the ways out apart in the status printed below.
            _exit(3);
        }
        _exit(0);
    }
    // The parent must drop its own copy of the write end. Otherwise the pipe never reports its end
    // after the child dies, and the read loop waits forever.
    close(acks[1]);
    int last = -1, n = 0;
    while (read(acks[0], &n, sizeof n) == sizeof n) {
        last = n;
        // Round numbers start at 0, so the signal goes out when n is 149, the 150th round. Numbers
        // already in the pipe are still read afterwards, so last may end above 149.
        if (!self && n + 1 == kKillAfter) kill(pid, SIGKILL);
    }
    close(acks[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that ended by itself, through an error or by running out of rounds, has not tested
    // anything and fails here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GE(last, kKillAfter - 1);
    if (self) {
        ASSERT_EQ(last, kBurst - 1);
    }

    auto store = PrefStore::Open(file);
    // The defaults are -1, a value no round writes, so a lost key cannot pass for a stored one.
    for (int k = 0; k <= last; ++k) {
        ASSERT_EQ(store->GetInt(fmt::format("i{}", k), -1), k);
        ASSERT_EQ(store->GetFloat(fmt::format("f{}", k), -1.0f), k + 0.25f);
    }
    // The last round may have committed without being acknowledged, never the other way round.
    EXPECT_GE(std::stoi(store->GetString("last", "-1")), last);
}

INSTANTIATE_TEST_SUITE_P(Prefs, KilledWriter,
                         ::testing::Values(KillCase{"ChildKillsItself", true}, KillCase{"ParentKills", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- damaged files --------------------------------------------------------------------------

// Runs SQL on a file with SQLite directly, as another program or an old build would.
void RawSql(const fs::path& file, const char* sql, bool leaveWal = false) {
    sqlite3* db = nullptr;
    // An ASSERT in a helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // SQLite normally copies the WAL into the database and deletes it when the last connection
    // closes. This switch leaves it lying there, as after a crash.
    if (leaveWal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// Each value is 1000 characters long, so 60 keys spread over many database pages. The store is
// closed on return.
void WriteValidStore(const fs::path& file, int keys) {
    auto store = PrefStore::Open(file);
    for (int k = 0; k < keys; ++k) store->SetString(fmt::format("k{}", k), std::string(1000, 'a' + k % 26));
}

struct DamageCase {
    const char* name;
    // Receives a path where nothing exists yet and has to create the damaged thing there itself.
    std::function<void(const fs::path&)> damage;
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// Takes a copy of the damaged bytes, opens the store on them, and then checks three things: the
// store is empty and writable, the old bytes survive under another name, and the fresh file keeps
// new data.
TEST_P(DamagedFile, IsMovedAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    GetParam().damage(file);
    const bool isDir = fs::is_directory(file);
    // Has to be read before Open, which moves the file away. A folder has no bytes to compare and
    // is only checked for still being a folder.
    const std::string before = isDir ? "" : ReadBytes(file);
    const bool hadWal = fs::exists(file.string() + "-wal");
    const std::string walBefore = hadWal ? ReadBytes(file.string() + "-wal") : "";

    engine::log::Capture cap;
    auto store = PrefStore::Open(file);
    ASSERT_TRUE(store->CanWrite());
    EXPECT_TRUE(store->All().empty());
    EXPECT_EQ(store->GetInt("TotalCash", 5), 5);

    // Exactly one moved-aside copy, byte for byte, with its WAL beside it.
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        // Companion files are left out so that only main copies are counted.
        if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(AnyLineHasBoth(cap, file.string(), aside[0].string())) << "no log line names both paths";
    if (isDir) {
        EXPECT_TRUE(fs::is_directory(aside[0]));
    } else {
        EXPECT_EQ(ReadBytes(aside[0]), before);
    }
    if (hadWal) {
        // SQLite looks for a WAL under the database's name plus -wal, so the copy must be renamed
        // along with its database to remain a usable pair.
        EXPECT_EQ(ReadBytes(aside[0].string() + "-wal"), walBefore);
    }

    // The fresh file works and keeps what is written to it.
    store->SetInt("TotalCash", 100);
    // Closes the first store, so the value read next comes from the file and not from memory.
    store.reset();
    store = PrefStore::Open(file);
    EXPECT_EQ(store->GetInt("TotalCash"), 100);
    EXPECT_EQ(store->All().size(), 1u);  // nothing replayed from the old WAL
}

INSTANTIATE_TEST_SUITE_P(
    Prefs, DamagedFile,
    ::testing::Values(
        DamageCase{"GarbageBytes", [](const fs::path& f) { WriteBytes(f, std::string(5000, '\x5a') + "garbage"); }},
        DamageCase{"Truncated",
                   [](const fs::path& f) {
                       WriteValidStore(f, 60);
                       // The first half stays, header included, so the file still begins like a
                       // proper database and the damage lies further in.
                       fs::resize_file(f, fs::file_size(f) / 2);
                   }},
        DamageCase{"DirectoryInItsPlace", [](const fs::path& f) { fs::create_directories(f / "inner"); }},
        DamageCase{"WrongSchema",
                   [](const fs::path& f) { RawSql(f, "CREATE TABLE prefs(key TEXT, value BLOB); INSERT INTO prefs VALUES('a', 1);"); }},
        DamageCase{"ForeignDatabase",
                   [](const fs::path& f) { RawSql(f, "CREATE TABLE saves(slot INTEGER, data BLOB);"); }},
        // A valid WAL left beside a file whose header is damaged: it must travel with the file.
        DamageCase{"DamagedHeaderWithLiveWal",
                   [](const fs::path& f) {
                       RawSql(f,
                              "PRAGMA journal_mode=WAL; CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER, "
                              "ivalue INTEGER, fvalue REAL, svalue TEXT);");
                       // Leaves the ghost row in the WAL, where a fresh database under the old
                       // name could pick it up if the WAL stayed behind.
                       RawSql(f, "INSERT INTO prefs VALUES('ghost',0,1,NULL,NULL);", /*leaveWal=*/true);
                       std::string bytes = ReadBytes(f);
                       // The first 16 bytes are the signature by which SQLite knows its files.
                       // Replacing them with as many others keeps the length and the rest intact.
                       bytes.replace(0, 16, std::string(16, 'X'));
                       WriteBytes(f, bytes);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefStore, RepeatedDamageNeverOverwritesAnEarlierCopy) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    std::set<std::string> contents;
    for (int round = 0; round < 3; ++round) {
        // The round number makes each text different, so an overwritten copy would be missing from
        // the set compared at the end.
        const std::string junk = "junk round " + std::to_string(round) + std::string(600, 'j');
        WriteBytes(file, junk);
        contents.insert(junk);
        auto store = PrefStore::Open(file);  // same second: the names need a counter
        ASSERT_TRUE(store->All().empty());
    }
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) found.insert(ReadBytes(e.path()));
    EXPECT_EQ(found, contents);
}

TEST(PrefStore, BadRowsAreSkippedAndTheRestIsKept) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    {
        auto store = PrefStore::Open(file);
        store->SetInt("good", 7);
    }
    // The four columns after the key are kind, integer, float and text. Kind 9 is unknown,
    // 9999999999 does not fit a 32-bit integer, and nostring has kind 2 but no text. These three
    // are ignored with a line each; handfloat is valid.
    RawSql(file,
           "INSERT INTO prefs VALUES('badkind', 9, 1, NULL, NULL);"
           "INSERT INTO prefs VALUES('toobig', 0, 9999999999, NULL, NULL);"
           "INSERT INTO prefs VALUES('nostring', 2, NULL, NULL, NULL);"
           "INSERT INTO prefs VALUES('handfloat', 1, NULL, 2.5, NULL);");
    engine::log::Capture cap;
    auto store = PrefStore::Open(file);
    EXPECT_EQ(store->GetInt("good"), 7);
    EXPECT_EQ(store->GetFloat("handfloat"), 2.5f);  // edited by hand, without the bit pattern
    EXPECT_FALSE(store->HasKey("badkind"));
    EXPECT_FALSE(store->HasKey("toobig"));
    EXPECT_FALSE(store->HasKey("nostring"));
    EXPECT_EQ(cap.Count("ignoring"), 3);
    EXPECT_TRUE(fs::exists(file));  // a few bad rows do not condemn the file
}

// ---- refused writes -------------------------------------------------------------------------

// Caps the size any file of this process may grow to: a full disk that even root cannot ignore.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so other files written during this scope are capped
    // as well.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        prevHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG instead of a signal
        rlimit r = saved_;
        // Only the soft limit is lowered. The hard one stays, which lets the destructor raise it
        // again without special rights.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, prevHandler_);
    }

private:
    rlimit saved_{};
    void (*prevHandler_)(int) = nullptr;
};

TEST(PrefStore, AFullDiskHoldsChangesInMemoryLogsOnceAndSavesThemWhenSpaceReturns) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    auto store = PrefStore::Open(file);
    store->SetInt("TotalCash", 300);
    store->SetString("VehicleControl", "buttons");

    const std::string wal = file.string() + "-wal";
    // Starts from the largest file the store has now, so that the limit leaves one more 4096-byte
    // step but no room for the 1 MiB value written below.
    const auto biggest = std::max({fs::file_size(file), fs::exists(wal) ? fs::file_size(wal) : 0,
                                   fs::file_size(file.string() + "-shm")});
    engine::log::Capture cap;
    {
        FileSizeLimit full(biggest + 4096);
        const std::string huge(1 << 20, 'x');
        // Fifty failed saves in a row must give a single log line, counted after the limit is
        // lifted.
        for (int n = 0; n < 50; ++n) store->SetString("Big", huge);  // no throw, no flood
        store->SetInt("TotalCash", 450);
        // Adds to the unsaved 450 and not to the 300 on disk; a refused write must not make the
        // game forget what it has just shown.
        EXPECT_EQ(store->AddInt("TotalCash", 50), 500);
        EXPECT_EQ(store->GetInt("TotalCash"), 500);  // play goes on with the change
        EXPECT_FALSE(store->CanWrite());
        EXPECT_FALSE(store->SaveProblem().empty());  // a size limit is a write error, ENOSPC "the disk is full"
        EXPECT_FALSE(store->RetryUnsaved());
    }
    EXPECT_EQ(cap.Count("cannot save"), 1);
    // The limit ended with the block above, so this retry can write what was held in memory.
    EXPECT_TRUE(store->RetryUnsaved());  // space is back
    EXPECT_TRUE(store->CanWrite());
    EXPECT_EQ(store->SaveProblem(), "");

    // Reopening proves that the held values reached the disk; the old store would have answered
    // from memory.
    store.reset();
    store = PrefStore::Open(file);
    EXPECT_EQ(store->GetInt("TotalCash"), 500);
    EXPECT_EQ(store->GetString("VehicleControl"), "buttons");
    EXPECT_EQ(store->GetString("Big").size(), size_t(1 << 20));
}

TEST(PrefStore, AReadOnlyFolderServesTheStoredValuesAndSavesHeldChangesOnceWritable) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    {
        auto store = PrefStore::Open(file);
        store->SetInt("TotalCash", 1185);
        store->SetInt("MissionMode_1", 4);
    }
    // Comes after the first store has closed, so the file is complete before the folder is locked.
    prefs_test::ReadOnlyDir ro(dir.path());
    // Permission bits do not stop root, so this situation cannot be set up in every environment.
    if (!ro.ok()) GTEST_SKIP() << "cannot make a folder read-only here";
    const std::string before = ReadBytes(file);

    engine::log::Capture cap;
    auto store = PrefStore::Open(file);
    EXPECT_EQ(store->GetInt("TotalCash"), 1185);
    EXPECT_EQ(store->GetInt("MissionMode_1"), 4);
    EXPECT_EQ(store->SaveProblem(), "the save folder is read-only");
    for (int n = 0; n < 100; ++n) store->SetInt("MissionMode_1", 5);
    store->AddInt("TotalCash", 100);
    EXPECT_EQ(store->GetInt("MissionMode_1"), 5);
    // 1185 stored plus 100 held in memory.
    EXPECT_EQ(store->GetInt("TotalCash"), 1285);
    EXPECT_LE(cap.Count("prefs:"), 2) << "one line at open, at most one more";
    EXPECT_EQ(ReadBytes(file), before);

    // A dump reads the same folder without a word to the file.
    std::string error;
    auto view = PrefStore::OpenForReading(file, error);
    ASSERT_TRUE(view) << error;
    // The reader sees the file's 1185 and not 1285, because the held changes live only in the
    // other store.
    EXPECT_EQ(view->GetInt("TotalCash"), 1185);

    ro.MakeWritable();
    // Needs the folder to be writable again first; the reopened store then shows both held
    // changes.
    EXPECT_TRUE(store->RetryUnsaved());
    store.reset();
    store = PrefStore::Open(file);
    EXPECT_EQ(store->GetInt("TotalCash"), 1285);
    EXPECT_EQ(store->GetInt("MissionMode_1"), 5);
}

TEST(PrefStore, UnusableLocationPlaysOnInMemoryAndTouchesNothing) {
    TempDir dir;
    WriteBytes(dir / "blocker", "a file where the data folder should be");
    // The parent of this path is a regular file, so neither the folder nor the database can be
    // created.
    const auto file = dir / "blocker" / "prefs.sqlite3";

    engine::log::Capture cap;
    auto store = PrefStore::Open(file);
    EXPECT_FALSE(store->CanWrite());
    EXPECT_TRUE(cap.Contains(file.string()));
    EXPECT_EQ(store->SaveProblem(), "a file stands where the save folder should be");
    EXPECT_EQ(store->GetInt("TotalCash", 9), 9);
    store->SetInt("TotalCash", 1);
    EXPECT_EQ(store->GetInt("TotalCash"), 1);
    EXPECT_EQ(ReadBytes(dir / "blocker"), "a file where the data folder should be");
}

TEST(PrefStore, ReadingForInspectionNeverMovesOrCreatesAnything) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    std::string error;
    auto absent = PrefStore::OpenForReading(file, error);
    // A file that does not exist gives an empty store, while the unreadable one below gives none
    // and an error naming the path.
    ASSERT_TRUE(absent);
    EXPECT_TRUE(absent->All().empty());
    EXPECT_FALSE(fs::exists(file));

    const std::string junk = std::string(5000, '\x5a') + "garbage";
    WriteBytes(file, junk);
    EXPECT_FALSE(PrefStore::OpenForReading(file, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(file), junk);
    // One entry in the folder means no moved-aside copy and no SQLite companion files were left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Two copies on one save must not undo each other's earnings.
TEST(PrefStore, AdditionsFromTwoStoresOnOneFileAllCount) {
    TempDir dir;
    const auto file = dir / "prefs.sqlite3";
    auto a = PrefStore::Open(file);
    auto b = PrefStore::Open(file);
    // Both stores read the key before either adds, so an addition based on a remembered value
    // would lose the other's money.
    a->GetInt("TotalCash");
    b->GetInt("TotalCash");
    for (int n = 0; n < 10; ++n) {
        a->AddInt("TotalCash", 100);
        b->AddInt("TotalCash", 85);
    }
    std::string error;
    // Ten rounds of 100 and 85 make 1850.
    EXPECT_EQ(PrefStore::OpenForReading(file, error)->GetInt("TotalCash"), 1850);
    // 1850 - 5000 is -3150, raised to the floor of 0. The other store then adds 7 to that 0, not
    // to the total it wrote earlier, which gives the 7 checked last.
    a->AddInt("TotalCash", -5000, 0);  // floor 0 against the file's value
    b->AddInt("TotalCash", 7);
    a.reset();
    b.reset();
    EXPECT_EQ(PrefStore::Open(file)->GetInt("TotalCash"), 7);
}

}  // namespace
