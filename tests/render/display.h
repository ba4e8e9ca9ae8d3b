#pragma once
// Window tests need an X display. Without one, the test runs itself again inside a virtual
// X server (xvfb-run, software OpenGL) and passes or fails with that run.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/window.h"

extern char** environ;

namespace render_test {

inline bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

inline bool InPath(const std::string& exe) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + exe).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Runs this executable with the current test's filter under xvfb-run; returns its exit status.
inline int RerunUnderXvfb() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Parallel tests each look for a free server from a different starting number.
    std::string start = std::to_string(100 + ::getpid() % 4000);
    std::vector<std::string> args{"xvfb-run", "-a", "-n", start, "-s", "-screen 0 1280x720x24 -nolisten tcp", self, filter};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"LIBGL_ALWAYS_SOFTWARE=1", "WW_UNDER_XVFB=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where window tests leave their pictures: <build dir>/test_output/<name>.
inline std::string OutPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(WW_BINARY_DIR) / "test_output";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Colours in a PNG (5 bits a channel); a blank or cleared frame has one or two.
inline int DistinctColours(const std::string& png) {
    auto tex = engine::LoadTexture(png);
    if (!tex) return 0;
    std::set<int> seen;
    for (size_t i = 0; i + 2 < tex->pixels.size(); i += 4)
        seen.insert((tex->pixels[i] >> 3) << 10 | (tex->pixels[i + 1] >> 3) << 5 | (tex->pixels[i + 2] >> 3));
    return int(seen.size());
}

// A left-button mouse event in the window, as the player's pointer makes it (window units).
inline void PushMouse(const engine::Window& window, Uint32 type, engine::Vec2 p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(window.handle());
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
    } else {
        e.button.windowID = SDL_GetWindowID(window.handle());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
    }
    SDL_PushEvent(&e);
}

}  // namespace render_test

// Put first in a test body that opens a window.
#define WW_REQUIRE_DISPLAY()                                                              \
    do {                                                                                  \
        if (!render_test::HaveDisplay()) {                                                \
            if (std::getenv("WW_UNDER_XVFB")) GTEST_SKIP() << "xvfb-run gave no display"; \
            if (!render_test::InPath("xvfb-run")) GTEST_SKIP() << "no display, no xvfb-run"; \
            ASSERT_EQ(render_test::RerunUnderXvfb(), 0) << "the run under xvfb-run failed";  \
            return;                                                                       \
        }                                                                                 \
    } while (0)
