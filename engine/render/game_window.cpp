/*
 * Opens the window, then a renderer on it, and gives the engine nothing until both exist, so a
 * failed step returns false with no service added.
 */
#include "engine/render/game_window.h"

namespace engine {

bool OpenGameWindow(Engine& engine, const WindowConfig& config, GameWindow& out, std::string& error,
                    RendererOptions options) {
    auto window = Window::Open(config, error);
    if (!window) return false;
    auto renderer = Renderer::Create(window, error, options);
    if (!renderer) return false;
    auto input = std::make_unique<SdlInput>();
    // Taken before `input` is moved from below.
    out.input = input.get();
    AttachInput(window, *input);
    out.renderer = engine.AddService(std::move(renderer));
    engine.AddService(std::make_unique<InputService>(std::move(input)));
    out.window = std::move(window);
    return true;
}

}  // namespace engine
