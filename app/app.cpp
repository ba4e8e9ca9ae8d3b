#include "app/app.h"

#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/autopilot.h"
#include "app/deep_link_startup.h"
#include "app/game_data.h"
#include "app/options.h"
#include "app/services_setup.h"
#include "app/startup_times.h"
#include "content/scenes/scene_registry.h"
#include "content/scenes/splash_scene.h"
#include "content/sounds/sound_bank.h"
#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/data_folder_lock.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "game/core/pref_keys.h"
#include "game/menu/render_scale.h"
#include "engine/ui/navigation.h"

using namespace game;

namespace wrenchway {

namespace {

constexpr int kMinWindowSide = 64, kMaxWindowSide = 16384;

// "WIDTHxHEIGHT", digits only, each side within the limits above.
bool ParseWindowSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    auto side = [](std::string_view digits, int& out) {
        if (digits.empty() || digits.size() > 5) return false;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        return ec == std::errc() && end == digits.data() + digits.size() && out >= kMinWindowSide &&
               out <= kMaxWindowSide && std::isdigit(static_cast<unsigned char>(digits[0]));
    };
    const std::string_view t(text);
    return side(t.substr(0, x), w) && side(t.substr(x + 1), h);
}

CLI::Validator WindowSize() {
    return CLI::Validator(
        [](std::string& v) -> std::string {
            int w = 0, h = 0;
            if (ParseWindowSize(v, w, h)) return {};
            return fmt::format("wants WIDTHxHEIGHT with each side {} to {}, e.g. 1280x720; got '{}'", kMinWindowSide,
                               kMaxWindowSide, v);
        },
        "WIDTHxHEIGHT");
}

CLI::Validator PositiveSeconds() {
    return CLI::Validator(
        [](std::string& v) -> std::string {
            double d = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            if (ec == std::errc() && end == v.data() + v.size() && std::isfinite(d) && d > 0) return {};
            return fmt::format("wants a number of seconds greater than 0; got '{}'", v);
        },
        "SECONDS>0");
}

// False when the report was asked for and could not be written.
bool WriteReport(const AppOptions& opt, const RunResult& r) {
    if (opt.reportFile.empty()) return true;
    nlohmann::json j = r.extra;
    j["frames"] = r.frames;
    j["simulated_seconds"] = r.simulatedSeconds;
    j["wall_seconds"] = r.wallSeconds;
    j["scenes"] = r.scenes;
    j["peak_rss_mb"] = engine::Platform::PeakMemoryMb();
    j["exit_reason"] = r.exitReason;
    std::ofstream out(opt.reportFile);
    if (out) out << j.dump(2) << '\n';
    out.close();
    if (!out) {
        engine::LogError("report file {} cannot be written", opt.reportFile);
        return false;
    }
    return true;
}

// Prints what is stored, as JSON on stdout; touches nothing on disk. Exits 1 when it cannot.
int DumpPrefs(const AppOptions&) {
    engine::log::SetEcho(false);  // support and tests read stdout: keep it to the JSON alone
    std::string error;
    auto store = engine::PrefStore::OpenForReading(engine::Platform::ChosenDataDir() / "prefs.sqlite3", error);
    if (!store) {
        std::cerr << "--dump-prefs: " << error << '\n';
        return 1;
    }
    std::cout << store->DumpJson() << std::endl;
    return 0;
}

}  // namespace

int ParseArgs(int argc, char** argv, AppOptions& opt) {
    CLI::App cli{"Wrenchway: run a car workshop, one customer at a time."};
    cli.add_flag("--headless", opt.headless, "No window, no sound device, virtual clock");
    cli.add_option("--data-dir", opt.dataDir, "Folder for saves, log and analytics");
    cli.add_option("--config", opt.configFile, "Build settings file (TOML)");
    cli.add_option("--seconds", opt.seconds, "Stop after this much play (virtual seconds when headless)")
        ->check(PositiveSeconds());
    cli.add_option("--frames", opt.frames, "Stop after this many frames")
        ->check(CLI::Range(int64_t(1), std::numeric_limits<int64_t>::max()));
    cli.add_option("--log", opt.logFile, "Engine log file (default: wrenchway.log in the data folder)");
    cli.add_option("--report", opt.reportFile, "Write a JSON report here at exit");
    cli.add_flag("--dump-prefs", opt.dumpPrefs, "Print every stored preference as JSON and exit");
    cli.add_option("--window", opt.windowSize, "Window size, WIDTHxHEIGHT (default 1280x720)")->check(WindowSize());
    cli.add_flag("--fullscreen", opt.fullscreen, "Start in full screen (F11 toggles)");
    cli.add_option("--screenshot", opt.screenshot, "With --seconds or --frames: save a PNG of the last frame, then quit");
    cli.add_flag("--autoplay", opt.autoplay, "Let the autopilot play (headless: a test run; windowed: attract mode)");
    cli.add_option("--mode", opt.autoplayMode, "Autopilot: mission mode 1-3")->check(CLI::Range(1, 3));
    cli.add_option("--level", opt.autoplayLevel, "Autopilot: level 1-10")->check(CLI::Range(1, 10));
    cli.add_option("--missions", opt.autoplayMissions,
                   "Autopilot: play this many missions through the real menu (mode, level, garage, loading), "
                   "each the next level a player would pick")
        ->check(CLI::Range(1, 1000));
    cli.add_option("--audio-out", opt.audioOut, "Write the game's sound to this WAV file instead of a device");
    cli.add_option("link", opt.links, "A wrenchway:// link to open, e.g. 'wrenchway://garage?car_2'");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    return -1;
}

int RunApp(int argc, char** argv) {
    AppOptions opt;
    if (int code = ParseArgs(argc, argv, opt); code >= 0) return code;
    // A file that may not grow (ulimit -f) must fail the write, which the store reports, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);

    engine::Platform::SetHeadless(opt.headless);
    if (!opt.dataDir.empty()) {
        std::error_code ec;
        if (std::filesystem::exists(opt.dataDir, ec) && !std::filesystem::is_directory(opt.dataDir, ec)) {
            std::cerr << "--data-dir " << opt.dataDir << " is not a folder\n";
            return 2;
        }
        engine::Platform::SetDataDirOverride(opt.dataDir);
    }
    if (opt.dumpPrefs) return DumpPrefs(opt);
    content::sounds::StartLoadingBank();  // while the window and the save open
    const std::filesystem::path dataDir = engine::Platform::DataDir();

    // A second start that carries a link gives it to the running game and ends here.
    if (HandOverLinkToRunningGame(opt, dataDir)) return 0;
    engine::DataFolderLock folderLock;
    std::string lockMessage;
    switch (folderLock.Acquire(dataDir, lockMessage)) {
    case engine::DataFolderLock::Outcome::Held: break;
    case engine::DataFolderLock::Outcome::Busy: std::cerr << lockMessage << '\n'; return 5;
    case engine::DataFolderLock::Outcome::Unavailable: break;  // logged once the log is open
    }

    engine::log::SetFile(opt.logFile.empty() ? (dataDir / "wrenchway.log").string() : opt.logFile);
    engine::LogInfo("Wrenchway starting (data folder {})", dataDir.string());
    if (!lockMessage.empty()) engine::LogWarning("{}; running without the one-copy guard", lockMessage);
    const std::filesystem::path settingsFile = UseGameData(opt);
    if (opt.configFile.empty()) {
        engine::BuildSettings::Use(engine::BuildSettings::Load(settingsFile));
    } else {
        // A settings file asked for by name must be there: running on without it would hide the mistake.
        std::string error;
        auto text = engine::BuildSettings::ReadFile(settingsFile, error);
        if (!text) {
            engine::LogError("--config: {}", error);
            std::cerr << "--config: " << error << '\n';
            return 2;
        }
        engine::BuildSettings::Use(engine::BuildSettings::Parse(*text, settingsFile.string()));
    }
    if (!opt.headless) content::StartPaintingSplash();  // while the save and the window open
    PrefKeys::InstallRanges();
    // The save opens on a worker while the window opens: nothing reads it before the first scene.
    auto opening = std::async(std::launch::async, [file = dataDir / "prefs.sqlite3"] { return engine::PrefStore::Open(file); });
    std::unique_ptr<engine::PrefStore> prefs;  // outlives the engine: scenes save as they close

    engine::EngineOptions eo;
    eo.virtualClock = opt.headless;
    engine::Engine eng(eo);
    ServiceOptions so{opt.headless, dataDir, opt.audioOut, 1280, 720, opt.fullscreen};
    if (!opt.windowSize.empty()) ParseWindowSize(opt.windowSize, so.windowWidth, so.windowHeight);  // checked at parse
    std::string windowError;
    if (!InstallServices(eng, so, windowError)) {
        engine::LogError("the game window cannot be opened: {}. Run with --headless to play without a window.",
                         windowError);
        return 3;
    }
    prefs = opening.get();
    engine::Prefs::Use(prefs.get());
    auto* renderer = eng.FindService<engine::Renderer>();
    if (renderer && !opt.screenshot.empty()) renderer->options().direct = false;  // keeps the last frame to read back
    game::RenderScale::Apply(eng, game::RenderScale::Stored());
    StartDeepLinks(eng, opt, dataDir);
    content::RegisterGameScenes(eng);
    eng.LoadSceneNow(content::kSplashScene);
    Autopilot* autopilot = nullptr;
    if (opt.autoplay && !opt.headless && opt.autoplayMissions == 0) {
        // Attract mode: the chosen mission, then level after level through the menu until the
        // window is closed.
        AutopilotOptions ao;
        ao.missions = {{opt.autoplayMode, opt.autoplayLevel}};
        ao.throughMenu = true;
        ao.attract = true;
        ao.quitWhenDone = false;
        autopilot = &StartAutopilot(eng, ao);
    } else if (opt.autoplay && opt.autoplayMissions > 0) {
        AutopilotOptions ao;
        ao.missions.resize(size_t(opt.autoplayMissions));
        ao.throughMenu = true;
        autopilot = &StartAutopilot(eng, ao);
    } else if (opt.autoplay) {
        autopilot = &StartAutopilot(eng, opt.autoplayMode, opt.autoplayLevel);
    }

    auto wallStart = std::chrono::steady_clock::now();
    StartupTimes startup;
    RunResult result;
    result.exitReason = "frames";
    while (!eng.quitRequested()) {
        if (opt.frames > 0 && eng.frameCount() >= static_cast<uint64_t>(opt.frames)) break;
        if (opt.seconds > 0 && eng.realtimeSinceStartup() >= opt.seconds) {
            result.exitReason = "seconds";
            break;
        }
        // A headless run with no bound and no autopilot would never end: it plays ten seconds.
        if (opt.frames <= 0 && opt.seconds <= 0 && opt.headless && !autopilot && eng.frameCount() >= 600) break;
        eng.Frame();
        startup.AfterFrame(eng);
    }
    if (eng.quitRequested()) result.exitReason = eng.quitReason();
    result.extra["startup"] = startup.Report();
    result.frames = eng.frameCount();
    result.simulatedSeconds = eng.realtimeSinceStartup();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.scenes = eng.loadedSceneNames();
    // The last events (the quit button, the last mission's result) go out now, within a second.
    if (auto* analytics = eng.FindService<engine::AnalyticsService>()) analytics->Flush(1.0);
    if (autopilot) {
        const nlohmann::json report = autopilot->Report();
        result.extra["missions"] = report["missions"];
        if (autopilot->done() && !eng.quitRequested()) result.exitReason = "autoplay_done";
        if (autopilot->stuck()) {
            result.exitReason = "stuck";
            result.extra["waiting_for"] = report["waiting_for"];
        }
    }
    if (renderer) {
        if (!opt.screenshot.empty() && !renderer->Screenshot(opt.screenshot)) result.exitReason = "screenshot_failed";
        auto summary = [](const engine::FrameTimes::Summary& sum) {
            return nlohmann::json{{"p50", sum.p50}, {"p95", sum.p95}, {"p99", sum.p99}, {"mean", sum.mean},
                                  {"max", sum.max}, {"fps", sum.fps}, {"count", sum.count}};
        };
        // frame_ms: present to present, what the player sees; frame_ms_cpu_main: the main thread's
        // processor time per frame (waits on the driver excluded).
        const engine::FrameTimes& times = renderer->frameTimes();
        result.extra["frame_ms"] = summary(times.FrameSummary());
        result.extra["frame_ms_cpu_main"] = summary(times.CpuSummary());
        result.extra["fps"] = times.FrameSummary().fps;
        // The same for each scene's own frames, with the processor time of all threads per frame,
        // and each of its loads apart (ms on screen).
        nlohmann::json byScene = nlohmann::json::object();
        for (const engine::FrameTimes::Scene& s : times.scenes())
            byScene[s.name] = {{"frame_ms", summary(s.FrameSummary())}, {"frame_ms_cpu_main", summary(s.CpuSummary())},
                               {"frame_ms_cpu_process", summary(s.ProcessSummary())}, {"load_ms", s.loadMs}};
        result.extra["frame_ms_by_scene"] = std::move(byScene);
        // What a player could press on the last frame, for testers: covered or cut-off controls show.
        nlohmann::json controls = nlohmann::json::array();
        for (const engine::ControlView& c : engine::UsableControls((*eng.FindService<engine::UIEventSystem>())))
            controls.push_back({{"name", c.name}, {"path", c.path},
                                {"rect", {c.rect.x, c.rect.y, c.rect.width, c.rect.height}},
                                {"on_screen", c.onScreen}, {"reachable", c.reachable}});
        result.extra["controls"] = std::move(controls);
    } else if (!opt.screenshot.empty()) {
        engine::LogWarning("--screenshot needs the window; a headless run draws nothing");
    }
    bool written = true;
    if (result.exitReason == "screenshot_failed") {
        engine::LogError("screenshot {} could not be written", opt.screenshot);
        written = false;
    }
    written = WriteReport(opt, result) && written;
    engine::Prefs::Use(nullptr);
    if (!written) return 4;
    return autopilot && autopilot->stuck() ? kExitAutopilotStuck : 0;
}

}  // namespace wrenchway
