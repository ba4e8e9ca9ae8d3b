#pragma once
// What the game asks of the operating system: the data folder, opening links in the browser,
// quitting, releasing unused assets.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Platform {
public:
    // Headless runs (tests, --headless, the bot) never start other programs: OpenURL only logs
    // and records the request.
    static void SetHeadless(bool on);
    static bool Headless();

    // Opens an http or https address with the system opener. Anything else is refused with a
    // log line. The opener gets the address as a single argument; no shell is involved.
    // Returns true when the request was accepted (headless: recorded; otherwise: opener started).
    static bool OpenURL(std::string_view url);
    // True for an absolute http/https address with a host and no spaces or control characters.
    static bool IsOpenableURL(std::string_view url);
    // The program OpenURL starts ("xdg-open" by default, looked up on PATH).
    static void SetOpener(std::string program);
    // Addresses accepted since start (or the last Clear), in order; headless or not.
    static const std::vector<std::string>& OpenedURLs();
    static void ClearOpenedURLs();
    // Outside text made safe for a log line: printable ASCII, other bytes as \xNN, cut at `max`.
    static std::string Printable(std::string_view s, size_t max = 120);

    // The per-user data folder: the override if set, else $XDG_DATA_HOME/wrenchway, else
    // ~/.local/share/wrenchway. Created when missing; a folder that cannot be created is logged
    // and a folder under the system temp directory is used instead.
    static std::filesystem::path DataDir();
    static void SetDataDirOverride(std::filesystem::path dir);  // empty returns to the default
    // The default location from the environment, not created.
    static std::filesystem::path DefaultDataDir();
    // The override if set, else the default location; not created (for read-only inspection).
    static std::filesystem::path ChosenDataDir();

    // The most memory this process has held at once so far (resident set), in MiB.
    static double PeakMemoryMb();
    // Processor time the calling thread has used since it started, in seconds.
    static double ThreadCpuSeconds();

    // The folder of the running executable; empty when the system does not say.
    static std::filesystem::path ExecutableDir();
};

namespace Application {
// Asks the running engine to end the main loop after this frame.
void Quit();
}  // namespace Application

namespace Resources {
// Assets are owned by their scenes and freed with them, so there is nothing to sweep; the
// request is logged so screens that ask for it can be traced.
void UnloadUnusedAssets();
}  // namespace Resources

}  // namespace engine
