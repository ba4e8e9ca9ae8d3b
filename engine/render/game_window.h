#pragma once
// One call for the app's windowed run: the window, its renderer and SDL input, added to the
// engine in the order a frame needs them.
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/sdl_input.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace engine {

struct GameWindow {
    std::shared_ptr<Window> window;
    Renderer* renderer = nullptr;  // owned by the engine
    SdlInput* input = nullptr;     // owned by the engine's input service
};

// Opens the window and adds the renderer and an input service reading SDL (keyboard, mouse as
// the first touch, touches, controller, tilt). Add it before the pointer service so pointers see
// this frame's input. False, with nothing added and `error` saying why (no display, no usable
// OpenGL: suggest --headless), when the window cannot be used.
bool OpenGameWindow(Engine& engine, const WindowConfig& config, GameWindow& out, std::string& error,
                    RendererOptions options = {});

}  // namespace engine
