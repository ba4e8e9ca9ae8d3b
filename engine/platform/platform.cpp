/*
 * Gives the game its operating system services: opening web addresses, finding the data folder,
 * and reading memory and processor use. The static methods share one PlatformState, which no mutex
 * guards. OpenURL checks an address, then either records it when headless or starts the opener and
 * records it on success. The data folder comes from the override, then the environment, then the
 * temp directory, and DataDir is the one lookup that creates it.
 */
#include "engine/platform/platform.h"

#include <sys/resource.h>
#include <time.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"

extern char** environ;

namespace engine {
namespace {

struct PlatformState {
    bool headless = false;
    std::string opener = "xdg-open";
    std::vector<std::string> opened;
    std::filesystem::path dataDirOverride;
};

// Built on the first call, so a setter that runs during static initialisation still finds a
// constructed state.
PlatformState& State() {
    static PlatformState s;
    return s;
}

// `prefix` must be lower case, since only the characters of `s` are lowered before comparing.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Starts the opener without a shell and reaps it in the background so no zombie is left.
bool Spawn(const std::string& program, const std::string& arg) {
    // argv wants writable character pointers, so both strings are copied; the copies only need to
    // last until posix_spawnp returns.
    std::string prog = program, a = arg;
    char* argv[] = {prog.data(), a.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number and does not report through errno, which is why the
    // message is made from rc.
    int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        LogError("OpenURL: could not start {}: {}", program, std::generic_category().message(rc));
        return false;
    }
    // waitpid blocks until the opener exits, so it runs on its own thread. The pid is captured by
    // value because this function returns long before that.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

void Platform::SetHeadless(bool on) { State().headless = on; }
bool Platform::Headless() { return State().headless; }
void Platform::SetOpener(std::string program) { State().opener = std::move(program); }
const std::vector<std::string>& Platform::OpenedURLs() { return State().opened; }
void Platform::ClearOpenedURLs() { State().opened.clear(); }

std::string Platform::Printable(std::string_view s, size_t max) {
    std::string out;
    // `max` counts input bytes, not output: one byte can become four characters, as a newline
    // becomes \x0a, so 120 bytes may print as 480 and the dots.
    for (unsigned char c : s.substr(0, max)) {
        if (c >= 0x20 && c < 0x7f) out += char(c);
        else out += fmt::format("\\x{:02x}", c);
    }
    if (s.size() > max) out += "...";
    return out;
}

bool Platform::IsOpenableURL(std::string_view url) {
    size_t rest;
    if (StartsWithNoCase(url, "https://")) rest = 8;
    else if (StartsWithNoCase(url, "http://")) rest = 7;
    else return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;  // spaces, control characters, raw non-ASCII
    // Strips the address down to its host to see that there is one: "u@host:80/x" becomes
    // "u@host:80", then "host:80", then "host". With "u@:80" nothing is left and the address is
    // refused.
    std::string_view authority = url.substr(rest);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so with a ']' present nothing is cut; only
    // emptiness matters here.
    if (auto colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']') == std::string_view::npos)
        authority = authority.substr(0, colon);
    return !authority.empty();
}

bool Platform::OpenURL(std::string_view url) {
    if (!IsOpenableURL(url)) {
        LogWarning("OpenURL refused \"{}\": only http and https addresses are opened", Platform::Printable(url));
        return false;
    }
    std::string u(url);
    if (State().headless) {
        LogInfo("OpenURL (headless): {}", u);
        State().opened.push_back(u);
        return true;
    }
    LogInfo("OpenURL: {}", u);
    // The address is recorded only after the opener has started, so a failed start leaves
    // OpenedURLs unchanged.
    if (!Spawn(State().opener, u)) return false;
    State().opened.push_back(u);
    return true;
}

std::filesystem::path Platform::DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid for XDG variables and are ignored.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "wrenchway";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "wrenchway";
    return std::filesystem::temp_directory_path() / "wrenchway";
}

void Platform::SetDataDirOverride(std::filesystem::path dir) { State().dataDirOverride = std::move(dir); }

double Platform::PeakMemoryMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in KiB, so 204800 gives 200.0.
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

double Platform::ThreadCpuSeconds() {
    timespec t{};
    // This clock belongs to the calling thread; a difference between two readings means something
    // only when both come from the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::filesystem::path Platform::ChosenDataDir() {
    return State().dataDirOverride.empty() ? DefaultDataDir() : State().dataDirOverride;
}

std::filesystem::path Platform::DataDir() {
    std::filesystem::path dir = ChosenDataDir();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return dir;
    std::filesystem::path fallback = std::filesystem::temp_directory_path() / "wrenchway";
    LogError("Data folder {} cannot be created ({}); using {}", dir.string(),
             ec ? ec.message() : std::string("not a folder"), fallback.string());
    std::filesystem::create_directories(fallback, ec);
    return fallback;
}

std::filesystem::path Platform::ExecutableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

namespace Application {
void Quit() {
    LogInfo("Application quit requested");
    // With no current engine there is no loop to end, and the request is only logged.
    if (Engine::HasCurrent()) Engine::Current().Quit("application quit");
}
}  // namespace Application

namespace Resources {
void UnloadUnusedAssets() { LogInfo("UnloadUnusedAssets: nothing to release"); }
}  // namespace Resources

}  // namespace engine
