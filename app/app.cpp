#include "app/app.h"

#include <sys/resource.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/autopilot.h"
#include "app/deep_link_startup.h"
#include "app/game_data.h"
#include "app/options.h"
#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"

namespace wrenchway {

namespace {

double PeakRssMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void WriteReport(const AppOptions& opt, const RunResult& r) {
    if (opt.reportFile.empty()) return;
    nlohmann::json j = r.extra;
    j["frames"] = r.frames;
    j["simulated_seconds"] = r.simulatedSeconds;
    j["wall_seconds"] = r.wallSeconds;
    j["scenes"] = r.scenes;
    j["peak_rss_mb"] = PeakRssMb();
    j["exit_reason"] = r.exitReason;
    std::ofstream out(opt.reportFile);
    if (!out) {
        engine::LogError("report file {} cannot be written", opt.reportFile);
        return;
    }
    out << j.dump(2) << '\n';
}

}  // namespace

int ParseArgs(int argc, char** argv, AppOptions& opt) {
    CLI::App cli{"Wrenchway: run a car workshop, one customer at a time."};
    cli.add_flag("--headless", opt.headless, "No window, no sound device, virtual clock");
    cli.add_option("--data-dir", opt.dataDir, "Folder for saves, log and analytics");
    cli.add_option("--config", opt.configFile, "Build settings file (TOML)");
    cli.add_option("--seconds", opt.seconds, "Stop after this much play (virtual seconds when headless)");
    cli.add_option("--frames", opt.frames, "Stop after this many frames");
    cli.add_option("--log", opt.logFile, "Engine log file (default: wrenchway.log in the data folder)");
    cli.add_option("--report", opt.reportFile, "Write a JSON report here at exit");
    cli.add_flag("--dump-prefs", opt.dumpPrefs, "Print every stored preference as JSON and exit");
    cli.add_option("--window", opt.windowSize, "Window size, WIDTHxHEIGHT (default 1280x720)");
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

    engine::Platform::SetHeadless(opt.headless);
    if (!opt.dataDir.empty()) engine::Platform::SetDataDirOverride(opt.dataDir);
    const std::filesystem::path dataDir = engine::Platform::DataDir();

    if (opt.dumpPrefs) {
        // Support and tests read this; keep stdout to the JSON alone.
        engine::log::SetEcho(false);
        auto store = engine::PrefStore::Open(dataDir / "prefs.sqlite3");
        std::cout << store->DumpJson() << std::endl;
        return 0;
    }
    // A second start that carries a link gives it to the running game and ends here.
    if (HandOverLinkToRunningGame(opt, dataDir)) return 0;

    engine::log::SetFile(opt.logFile.empty() ? (dataDir / "wrenchway.log").string() : opt.logFile);
    engine::LogInfo("Wrenchway starting (data folder {})", dataDir.string());
    engine::BuildSettings::Use(engine::BuildSettings::Load(UseGameData(opt)));
    auto prefs = engine::PrefStore::Open(dataDir / "prefs.sqlite3");
    engine::Prefs::Use(prefs.get());

    engine::EngineOptions eo;
    eo.virtualClock = opt.headless;
    engine::Engine eng(eo);
    ServiceOptions so{opt.headless, dataDir, opt.audioOut, 1280, 720, opt.fullscreen};
    if (!opt.windowSize.empty() && std::sscanf(opt.windowSize.c_str(), "%dx%d", &so.windowWidth, &so.windowHeight) != 2) {
        engine::LogError("--window wants WIDTHxHEIGHT, e.g. 1280x720; got '{}'", opt.windowSize);
        return 2;
    }
    std::string windowError;
    if (!InstallServices(eng, so, windowError)) {
        engine::LogError("the game window cannot be opened: {}. Run with --headless to play without a window.",
                         windowError);
        return 3;
    }
    auto* renderer = eng.FindService<engine::Renderer>();
    StartDeepLinks(eng, opt, dataDir);
    content::RegisterGameScenes(eng);
    eng.LoadSceneNow(content::kSplashScene);
    Autopilot* autopilot = nullptr;
    if (opt.autoplay && opt.autoplayMissions > 0) {
        AutopilotOptions ao;
        ao.missions.resize(size_t(opt.autoplayMissions));
        ao.throughMenu = true;
        autopilot = &StartAutopilot(eng, ao);
    } else if (opt.autoplay) {
        autopilot = &StartAutopilot(eng, opt.autoplayMode, opt.autoplayLevel);
    }

    auto wallStart = std::chrono::steady_clock::now();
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
    }
    if (eng.quitRequested()) result.exitReason = eng.quitReason();
    result.frames = eng.frameCount();
    result.simulatedSeconds = eng.realtimeSinceStartup();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.scenes = eng.loadedSceneNames();
    if (autopilot) {
        result.extra["missions"] = autopilot->Report()["missions"];
        if (autopilot->done() && !eng.quitRequested()) result.exitReason = "autoplay_done";
    }
    if (renderer) {
        if (!opt.screenshot.empty() && !renderer->Screenshot(opt.screenshot)) result.exitReason = "screenshot_failed";
        auto add = [&](const char* key, const engine::FrameTimes::Summary& sum) {
            result.extra[key] = {{"p50", sum.p50}, {"p95", sum.p95}, {"p99", sum.p99}, {"mean", sum.mean},
                                 {"max", sum.max}, {"fps", sum.fps}, {"count", sum.count}};
        };
        add("frame_ms_cpu", renderer->frameTimes().CpuSummary());
        add("frame_ms_total", renderer->frameTimes().FrameSummary());
    } else if (!opt.screenshot.empty()) {
        engine::LogWarning("--screenshot needs the window; a headless run draws nothing");
    }
    WriteReport(opt, result);
    engine::Prefs::Use(nullptr);
    return 0;
}

}  // namespace wrenchway
