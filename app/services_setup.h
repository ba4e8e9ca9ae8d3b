#pragma once
#include <filesystem>

#include "engine/core/engine.h"

namespace wrenchway {

struct ServiceOptions {
    bool headless = false;
    std::filesystem::path dataDir;
    std::string audioOut;  // capture the sound to this WAV instead of a device
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
};

class WindowedGame;  // the window and renderer of a windowed run

// Installs the servers every run needs, in frame order: input, pointer, web, audio, analytics, ads.
// Windowed runs also get the window, the SDL input and the renderer; when the window cannot be
// opened `error` says why and nothing is installed.
bool InstallServices(engine::Engine& eng, const ServiceOptions& opt, std::string& error);


}  // namespace wrenchway
