/*
 * Opens an SDL2 window with an OpenGL 3.3 core context, tracks its size and passes SDL events on.
 * Open is the way in, and the destructor takes down whatever part of the setup was reached, so a
 * failure halfway needs no cleanup of its own. PumpEvents acts on close, resize and F11 before the
 * listeners see the event. AttachInput ties an input backend to that loop through weak pointers,
 * so the backend does not keep the window alive.
 */
#include "engine/render/window.h"

#include <epoxy/gl.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace engine {

std::shared_ptr<Window> Window::Open(const WindowConfig& config, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = fmt::format("the video driver is unusable ({})", SDL_GetError());
        return nullptr;
    }
    // The attributes have to be set before SDL_CreateWindow, which may choose the window's pixel
    // format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;

    // The private constructor rules out make_shared. From here on an early return drops the last
    // reference, and the destructor undoes the SDL setup.
    std::shared_ptr<Window> w(new Window());
    w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(1, config.width), std::max(1, config.height), flags);
    if (!w->window_) {
        error = fmt::format("the window could not be opened ({})", SDL_GetError());
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        error = fmt::format("no OpenGL 3.3 core context ({})", SDL_GetError());
        return nullptr;
    }
    // epoxy reports major * 10 + minor, so 3.3 is 33 and the message splits 21 into 2.1. The query
    // needs the context that was just made current.
    if (epoxy_gl_version() < 33) {
        error = fmt::format("OpenGL 3.3 is needed, the driver offers {}.{}", epoxy_gl_version() / 10,
                            epoxy_gl_version() % 10);
        return nullptr;
    }
    // glGetString may return null, from which a std::string must not be built.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    w->glRenderer_ = renderer ? renderer : "unknown";
    LogInfo("OpenGL {} on {}", version ? version : "?", w->glRenderer_);
    w->fullscreen_ = config.fullscreen;
    // A refused vsync only logs a warning; the window still opens.
    w->SetVsync(config.vsync);
    w->RefreshSize();
    return w;
}

// Also runs for a half-opened window, hence the null checks. The context goes before its window,
// and the subsystem count taken in Open is given back last.
Window::~Window() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// On a high-DPI display a 1280x720 window may have a 2560x1440 drawable. An empty drawable size
// falls back to window units, and the canvases get window units too.
void Window::RefreshSize() {
    SDL_GetWindowSize(window_, &width_, &height_);
    SDL_GL_GetDrawableSize(window_, &drawW_, &drawH_);
    if (drawW_ <= 0 || drawH_ <= 0) {
        drawW_ = width_;
        drawH_ = height_;
    }
    Canvas::SetScreenSize(width_, height_);
}

void Window::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        LogWarning("full screen could not be {}: {}", on ? "entered" : "left", SDL_GetError());
        return;
    }
    // Changed only once SDL has agreed, so after a failure ToggleFullscreen still flips from the
    // real state.
    fullscreen_ = on;
    RefreshSize();
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::Raise() {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

bool Window::SetVsync(bool on) {
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) {
        LogWarning("vsync could not be switched {}: {}", on ? "on" : "off", SDL_GetError());
        return false;
    }
    return true;
}

float Window::refreshIntervalMs() const {
    SDL_DisplayMode mode{};
    // Zero also stands for an unknown refresh rate, which keeps the division below valid. At 60 Hz
    // the result is about 16.7 ms.
    if (SDL_GL_GetSwapInterval() == 0 || SDL_GetWindowDisplayMode(window_, &mode) != 0 || mode.refresh_rate <= 0) return 0;
    return 1000.0f / float(mode.refresh_rate);
}

void Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                closeRequested_ = true;
                if (Engine::HasCurrent()) Engine::Current().Quit("window closed");
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    RefreshSize();
                break;
            case SDL_KEYDOWN:
                // Key repeats are ignored, or holding F11 would keep flipping the mode.
                if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
                break;
            default:
                break;
        }
        // A listener may remove itself; walk a copy.
        auto copy = listeners_;
        // A listener removed during this event still receives it from the copy; one added now
        // starts with the next event.
        for (auto& [id, l] : copy) l(e);
    }
}

int Window::AddListener(Listener l) {
    // Ids count up and are not reused, so removing an old id a second time does nothing.
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
}

void Window::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& p) { return p.first == id; });
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

void AttachInput(const std::shared_ptr<Window>& window, SdlInput& input) {
    // The listener holds input by reference, so input must outlive it or be detached first.
    int id = window->AddListener([&input](const SDL_Event& e) { input.HandleEvent(e); });
    std::weak_ptr<Window> weak = window;
    input.SetPump([weak] {
        if (auto w = weak.lock()) w->PumpEvents();
    });
    input.SetDetach([weak, id] {
        if (auto w = weak.lock()) w->RemoveListener(id);
    });
}

}  // namespace engine
