#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context. It owns the SDL event queue: window
// events (close, resize, F11) are handled here and every event is then handed to the listeners
// (the input backend).
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/sdl_input.h"

namespace engine {

struct WindowConfig {
    std::string title = "Wrenchway";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool resizable = true;
    bool vsync = true;
    bool highDpi = true;
    bool hidden = false;  // tests and benchmarks may run without showing the window
};

class Window {
public:
    using Listener = std::function<void(const SDL_Event&)>;

    // The open window, or null with `error` saying why (no display, no usable OpenGL).
    static std::shared_ptr<Window> Open(const WindowConfig& config, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Size in window units (what pointer positions use) and in pixels of the drawable.
    Vec2 size() const { return {float(width_), float(height_)}; }
    Vec2 drawableSize() const { return {float(drawW_), float(drawH_)}; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool fullscreen() const { return fullscreen_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    void SetTitle(const std::string& title);
    // Brings the window to the front (restored if minimized); the window manager may refuse focus.
    void Raise();
    bool SetVsync(bool on);
    // Milliseconds between the display's refreshes while swaps wait for them; 0 without vsync.
    float refreshIntervalMs() const;
    const std::string& glRenderer() const { return glRenderer_; }

    // Drains the SDL event queue: close asks the running engine to quit, a resize updates the
    // sizes (and the canvases' screen size), F11 toggles full screen; then every event goes to
    // the listeners in the order they were added.
    void PumpEvents();
    int AddListener(Listener l);
    void RemoveListener(int id);
    bool closeRequested() const { return closeRequested_; }

    void Swap();
    SDL_Window* handle() const { return window_; }

private:
    Window() = default;
    void RefreshSize();

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int width_ = 0, height_ = 0, drawW_ = 0, drawH_ = 0;
    bool fullscreen_ = false;
    bool closeRequested_ = false;
    std::string glRenderer_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

// Wires the SDL input backend to the window: the window hands it every event, and each poll
// first drains the window's queue, so input is current whatever order the services run in.
void AttachInput(const std::shared_ptr<Window>& window, SdlInput& input);

}  // namespace engine
