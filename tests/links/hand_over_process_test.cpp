// Two real starts of the game: the second hands its link to the first and ends; after a crash the
// next start takes over the stale socket.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
namespace fs = std::filesystem;

namespace {

const fs::path kGame = fs::path(WW_BINARY_DIR) / "wrenchway";

using test_programs::ReadFile;
using test_programs::WaitProgram;

pid_t Start(std::vector<std::string> args, const fs::path& out) {
    args.insert(args.begin(), kGame.string());
    return test_programs::StartProgram(std::move(args), out);
}

// Polls a growing log; the bound only keeps a broken build from hanging the suite.
bool WaitFor(const fs::path& log, const std::string& text) {
    for (int i = 0; i < 600; ++i) {
        if (ReadFile(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(LinkHandOver, BetweenTwoRealStartsAndAfterACrash) {
    char tmpl[] = "/tmp/ww-handover-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    fs::create_directory(dir / "run");
    const std::string data = (dir / "data").string();

    const pid_t first = Start({"--headless", "--data-dir", data, "--seconds", "100000"}, dir / "first.log");
    ASSERT_TRUE(WaitFor(dir / "first.log", "scene loaded: MainMenu")) << ReadFile(dir / "first.log");

    const pid_t second = Start({"--headless", "--data-dir", data, "wrenchway://garage?car_2"}, dir / "second.log");
    EXPECT_EQ(WaitProgram(second), 0) << ReadFile(dir / "second.log");
    EXPECT_NE(ReadFile(dir / "second.log").find("deep link handed to the running game"), std::string::npos);
    EXPECT_TRUE(WaitFor(dir / "first.log", "deep link: ?car_2 -> vehicle panel, vehicle 2"));

    // The menu took its one link; the next is logged by the running game and goes no further.
    const pid_t third = Start({"--headless", "--data-dir", data, "wrenchway://garage?car_3"}, dir / "third.log");
    EXPECT_EQ(WaitProgram(third), 0);
    EXPECT_TRUE(WaitFor(dir / "first.log", "deep link: ?car_3 -> ignored, nothing is listening"));

    kill(first, SIGKILL);  // a crash leaves the socket file behind
    WaitProgram(first);
    const pid_t next = Start({"--headless", "--data-dir", data, "--seconds", "7", "wrenchway://garage?car_4",
                              "wrenchway://garage?car_1"},
                             dir / "next.log");
    EXPECT_EQ(WaitProgram(next), 0);
    const std::string log = ReadFile(dir / "next.log");
    EXPECT_NE(log.find("replaced the stale socket"), std::string::npos) << log;
    EXPECT_NE(log.find("deep link: ?car_4 -> vehicle panel, vehicle 4"), std::string::npos) << log;
    EXPECT_NE(log.find("1 more links on the command line are ignored"), std::string::npos);
    EXPECT_EQ(log.find("?car_1"), std::string::npos);

    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
