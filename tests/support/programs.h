#pragma once
// Starting real programs from tests: the game binary, cmake, the distribution's validators.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace test_programs {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts `args[0]` (looked up on PATH) in `cwd` with stdout and stderr to `out`; -1 when it cannot start.
inline pid_t StartProgram(std::vector<std::string> args, const std::filesystem::path& out,
                          const std::filesystem::path& cwd = std::filesystem::current_path()) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The exit status, or 128 + the signal that ended it.
inline int WaitProgram(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunProgram(std::vector<std::string> args, const std::filesystem::path& out,
                      const std::filesystem::path& cwd = std::filesystem::current_path()) {
    return WaitProgram(StartProgram(std::move(args), out, cwd));
}

}  // namespace test_programs
