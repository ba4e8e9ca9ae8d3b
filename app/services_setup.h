#pragma once
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace wrenchway {

struct ServiceOptions {
    bool headless = false;
    std::filesystem::path dataDir;
    std::string audioOut;  // capture the sound to this WAV instead of a device
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
};

class WindowedGame;  // the window and renderer of a windowed run

// Every service of a run, installed here and nowhere else, in frame order (the engine calls each
// frame hook in the order the services were added):
//   window renderer, input (SDL, or scripted when headless), pointer events, menu navigation,
//   web client, web pictures, deep links, audio, tweens, physics, save notice, analytics, ads.
// Windowed runs open the window first; when it cannot be opened `error` says why and nothing is
// installed.
bool InstallServices(engine::Engine& eng, const ServiceOptions& opt, std::string& error);

// The headless services of the list above, for tests and benchmarks that build their own engine
// and scenes: the same order, without the window, the save notice, analytics and ads (a test
// that needs those adds its own after these). Returns the scripted input.
engine::ScriptedInput& InstallCoreServices(engine::Engine& eng, const engine::AudioOptions& audio = {});

}  // namespace wrenchway
