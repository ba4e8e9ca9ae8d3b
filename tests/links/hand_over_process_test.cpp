// Two real starts of the game: the second hands its link to the first and ends; after a crash the
// next start takes over the stale socket.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

const fs::path kGame = fs::path(WW_BINARY_DIR) / "wrenchway";

pid_t Start(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> all{kGame.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Polls a growing log; the bound only keeps a broken build from hanging the suite.
bool WaitFor(const fs::path& log, const std::string& text) {
    for (int i = 0; i < 600; ++i) {
        if (Read(log).find(text) != std::string::npos) return true;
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
    ASSERT_TRUE(WaitFor(dir / "first.log", "scene loaded: MainMenu")) << Read(dir / "first.log");

    const pid_t second = Start({"--headless", "--data-dir", data, "wrenchway://garage?car_2"}, dir / "second.log");
    EXPECT_EQ(Wait(second), 0) << Read(dir / "second.log");
    EXPECT_NE(Read(dir / "second.log").find("deep link handed to the running game"), std::string::npos);
    EXPECT_TRUE(WaitFor(dir / "first.log", "deep link: ?car_2 -> vehicle panel, vehicle 2"));

    // The menu took its one link; the next is logged by the running game and goes no further.
    const pid_t third = Start({"--headless", "--data-dir", data, "wrenchway://garage?car_3"}, dir / "third.log");
    EXPECT_EQ(Wait(third), 0);
    EXPECT_TRUE(WaitFor(dir / "first.log", "deep link: ?car_3 -> ignored, nothing is listening"));

    kill(first, SIGKILL);  // a crash leaves the socket file behind
    Wait(first);
    const pid_t next = Start({"--headless", "--data-dir", data, "--seconds", "8", "wrenchway://garage?car_4"},
                             dir / "next.log");
    EXPECT_EQ(Wait(next), 0);
    const std::string log = Read(dir / "next.log");
    EXPECT_NE(log.find("replaced the stale socket"), std::string::npos) << log;
    EXPECT_NE(log.find("deep link: ?car_4 -> vehicle panel, vehicle 4"), std::string::npos) << log;

    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
