#pragma once
// Runs the built game as a player or a script would, and collects what it said.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/prefs/prefs_test_util.h"

namespace reliability {

struct GameRun {
    int exitCode = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out, err;
};

inline std::string GamePath() { return std::string(WW_BINARY_DIR) + "/wrenchway"; }

// Starts the game; `fileSizeLimit` > 0 caps the size of any file it writes (like ulimit -f).
inline pid_t StartGame(const std::vector<std::string>& args, const std::filesystem::path& outDir,
                       rlim_t fileSizeLimit = 0) {
    const std::string out = (outDir / "stdout.txt").string(), err = (outDir / "stderr.txt").string();
    std::vector<std::string> argv{GamePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();  // the child only calls async-signal-safe functions before exec
    if (pid != 0) return pid;
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    if (fileSizeLimit > 0) {
        rlimit r{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &r);
        signal(SIGXFSZ, SIG_DFL);  // as a shell's ulimit leaves it
    }
    execv(raw[0], raw.data());
    _exit(127);
}

inline GameRun Wait(pid_t pid, const std::filesystem::path& outDir) {
    GameRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = prefs_test::ReadBytes(outDir / "stdout.txt");
    r.err = prefs_test::ReadBytes(outDir / "stderr.txt");
    return r;
}

inline GameRun RunGame(const std::vector<std::string>& args, const std::filesystem::path& outDir,
                       rlim_t fileSizeLimit = 0) {
    return Wait(StartGame(args, outDir, fileSizeLimit), outDir);
}

}  // namespace reliability
