#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wrenchway {

struct AppOptions {
    bool headless = false;
    std::string dataDir;
    std::string configFile;
    double seconds = 0;
    int64_t frames = 0;
    std::string logFile;
    std::string reportFile;
    bool dumpPrefs = false;
    std::string audioOut;
    std::string windowSize;
    bool fullscreen = false;
    std::string screenshot;
    bool autoplay = false;
    int autoplayMode = 1;
    int autoplayLevel = 1;
    int autoplayMissions = 0;  // > 0: that many missions through the real menu
    std::vector<std::string> links;  // wrenchway:// links from the command line; the first is used
};

struct RunResult {
    uint64_t frames = 0;
    double simulatedSeconds = 0;
    double wallSeconds = 0;
    std::vector<std::string> scenes;
    std::string exitReason;
    nlohmann::json extra = nlohmann::json::object();  // sections added by other parts (missions, frame times)
};

// Parses the command line into `opt`; returns an exit code when the program should stop (help, error), else -1.
int ParseArgs(int argc, char** argv, AppOptions& opt);

}  // namespace wrenchway
