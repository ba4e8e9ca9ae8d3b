// What the game does with bad command lines, unwritable outputs, a second copy, a file-size limit
// and an inspection of the save: a clear message and a non-zero exit, never a silent default.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <nlohmann/json.hpp>

#include "engine/prefs/prefs.h"
#include "tests/prefs/prefs_test_util.h"
#include "tests/reliability/run_game.h"

using prefs_test::ReadBytes;
using prefs_test::TempDir;
using prefs_test::WriteBytes;
using reliability::RunGame;
namespace fs = std::filesystem;

namespace {

// Each bad pair is appended to an otherwise valid command line, so the refusal can only come from
// that pair. Every case has exactly two arguments, which the trace line relies on.
TEST(CommandLine, BadValuesAreRefusedWithAMessage) {
    const struct {
        std::vector<std::string> args;
        // A fragment that must appear in the error output: the option's name for a malformed
        // value, the reason for an unusable config path.
        const char* says;
    } cases[] = {
        {{"--seconds", "nan"}, "--seconds"},        {{"--seconds", "-1"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},        {{"--frames", "-5"}, "--frames"},
        {{"--frames", "0"}, "--frames"},            {{"--window", "0x0"}, "--window"},
        {{"--window", "-640x-480"}, "--window"},    {{"--window", "640x480junk"}, "--window"},
        {{"--window", "640"}, "--window"},          {{"--config", "/"}, "is a folder"},
        {{"--config", "/nonexistent/w.toml"}, "cannot be read"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<std::string> args{"--headless", "--data-dir", (dir / "data").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunGame(args, dir.path());
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_NE(r.exitCode, 0);
        // No signal together with a non-zero exit code tells a deliberate refusal from a crash.
        EXPECT_EQ(r.signal, 0);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(CommandLine, AReportOrScreenshotThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    const std::string data = (dir / "data").string();
    auto r = RunGame({"--headless", "--data-dir", data, "--frames", "5", "--report", "/nonexistent/r.json"}, dir.path());
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("/nonexistent/r.json"), std::string::npos) << r.err;

    // The same run with a writable path exits with 0, which ties the 4 above to the report path.
    r = RunGame({"--headless", "--data-dir", data, "--frames", "5", "--report", (dir / "r.json").string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(ReadBytes(dir / "r.json"))["frames"], 5);
}

TEST(CommandLine, ADataFolderThatIsAFileIsRefusedAndLeftAlone) {
    TempDir dir;
    WriteBytes(dir / "data", "not a folder");
    const auto r = RunGame({"--headless", "--data-dir", (dir / "data").string(), "--frames", "5"}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("is not a folder"), std::string::npos) << r.err;
    // The bytes are compared to show that the file was neither replaced nor emptied.
    EXPECT_EQ(ReadBytes(dir / "data"), "not a folder");
}

TEST(CommandLine, DumpPrefsPrintsWhatIsStoredOrSaysWhyAndNeverMovesTheFile) {
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    {
        // The inner scope closes the store before the game opens the same file.
        auto store = engine::PrefStore::Open(data / "prefs.sqlite3");
        store->SetInt("TotalCash", 1185);
    }
    auto r = RunGame({"--dump-prefs", "--data-dir", data.string()}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(r.out)["TotalCash"]["value"], 1185);
    {
        // The guard makes the folder writable again when this block ends, which the steps below
        // need in order to overwrite and remove files. Where read-only cannot be arranged, this
        // part is passed over.
        prefs_test::ReadOnlyDir ro(data);
        if (ro.ok()) {
            r = RunGame({"--dump-prefs", "--data-dir", data.string()}, dir.path());
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(nlohmann::json::parse(r.out)["TotalCash"]["value"], 1185);
        }
    }

    // 3000 bytes of 'j' lack the header that a SQLite file begins with.
    const std::string junk(3000, 'j');
    WriteBytes(data / "prefs.sqlite3", junk);
    // A log or index left from the earlier database would not belong to the junk now in its place.
    // Removing a file that is not there is no error.
    fs::remove(data / "prefs.sqlite3-wal");
    fs::remove(data / "prefs.sqlite3-shm");
    r = RunGame({"--dump-prefs", "--data-dir", data.string()}, dir.path());
    EXPECT_NE(r.exitCode, 0);
    // The reason goes to the error output alone, so a caller parsing standard output never
    // receives half a document.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("prefs.sqlite3 is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(data / "prefs.sqlite3"), junk);
    // Dumping only inspects: the damaged file keeps its name and bytes, and no file with "corrupt"
    // in its name appears beside it.
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
}

// A second copy on the same data folder is refused while the first runs; the lock dies with it.
TEST(CommandLine, ASecondCopyOnTheSameDataFolderIsRefused) {
    TempDir dir;
    const fs::path data = dir / "data", first = dir / "first";
    fs::create_directories(first);
    // The huge frame count keeps this copy running until it is killed below.
    const pid_t pid = reliability::StartGame({"--headless", "--data-dir", data.string(), "--frames", "100000000"}, first);
    // Wait until the first copy holds its lock.
    bool held = false;
    // Up to 400 tries with 10 ms between them, about 4 seconds in all. The lock file may not exist
    // yet, in which case open fails and the loop tries again.
    for (int i = 0; i < 400 && !held; ++i) {
        const int fd = open((data / "wrenchway.lock").c_str(), O_RDONLY);
        if (fd >= 0) {
            // A refused non-blocking lock means that the game holds it. If the attempt succeeds,
            // the test itself has the lock for a moment, and close gives it up.
            held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
        }
        if (!held) usleep(10000);
    }
    ASSERT_TRUE(held);
    const auto r = RunGame({"--headless", "--data-dir", data.string(), "--frames", "5"}, dir.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("already running"), std::string::npos) << r.err;

    // SIGKILL leaves the process no chance to clean up, so the run after it succeeds only because
    // the kernel drops the lock. Waiting first makes sure the process is gone.
    kill(pid, SIGKILL);
    reliability::Wait(pid, first);
    EXPECT_EQ(RunGame({"--headless", "--data-dir", data.string(), "--frames", "5"}, dir.path()).exitCode, 0);
}

// ulimit -f: the store's writes fail and are reported; the game is not killed by SIGXFSZ.
TEST(CommandLine, AFileSizeLimitIsReportedNotFatal) {
    TempDir dir;
    // The last argument, 40 * 1024 = 40960, is the file size limit for the run.
    const auto r = RunGame({"--headless", "--data-dir", (dir / "data").string(), "--autoplay", "--missions", "1",
                            "--log", (dir / "game.log").string()},
                           dir.path(), 40 * 1024);
    EXPECT_EQ(r.signal, 0);
    // Failed saves do not fail the run: the mission still finishes with exit code 0, and the error
    // output carries the report.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("prefs: cannot save"), std::string::npos) << r.err;
}

}  // namespace
