#pragma once
// The rendering server: draws the active camera's view of the scene (meshes, sky, sun shadows,
// local lights, fog, particles) and then every canvas, straight into the window, or into an
// off-screen picture when a frame must be read back. Headless runs add no renderer: the components keep
// their fields and nothing is drawn or simulated.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/auto_scale.h"
#include "engine/render/window.h"

namespace engine {

struct RendererOptions {
    int shadowMapSize = 0;  // texels per side; 0 picks 2048, or 1024 on software OpenGL
    bool shadows = true;
    bool drawUi = true;
    bool pumpEvents = true;  // drain the window's events at the start of each frame
    bool present = true;     // show each frame in the window (off: draw and keep it only)
    bool direct = true;      // while presenting, draw straight into the window (no picture copied over)
    // Show each frame when the next one starts drawing, not at once: the driver rasterizes it
    // while the game updates (a software rasterizer's frame then costs the longer of the two, not
    // both). One frame later on screen; a scene's first frame is always shown at once.
    bool overlapPresent = true;
    // Share of the window's pixels the 3D view is drawn at, 0.5 to 1; the picture is stretched
    // to the window and the interface drawn over it at full size. Below 1 saves most of a frame
    // on software OpenGL and weak GPUs. 0 (kAutoScale): chosen frame by frame, lowered only while
    // frames take longer than frameBudgetMs.
    static constexpr float kAutoScale = 0.0f;
    float renderScale = 1.0f;
    float frameBudgetMs = 1000.0f / 90.0f;
};

// Milliseconds per frame, each span from the start of the frame (input) until the picture is
// handed to the driver, except `frame`:
//   cpu    - processor time the main thread spent (game, physics, drawing commands; not waits),
//   submit - wall-clock time of the same span (includes waiting on the graphics driver),
//   frame  - from one presented frame to the next (what the player sees).
class FrameTimes {
public:
    struct Summary {
        size_t count = 0;
        float mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
        float fps = 0;  // 1000 / mean
    };
    // A scene's own frames, apart from its loads: a load's frames (the picture before it stays on
    // screen while the scene builds and starts) would read as the scene's worst frames.
    struct Scene {
        std::string name;
        std::vector<float> cpu, frame;  // as the whole run's, without the load's frames
        // Processor time of all the process's threads from one shown frame to the next (a software
        // rasterizer's threads included): the frame's whole cost, which a busy machine does not inflate.
        std::vector<float> process;
        std::vector<float> loadMs;  // each load: from the last picture before it to the scene's first
        Summary CpuSummary() const { return Summarize(cpu); }
        Summary FrameSummary() const { return Summarize(frame); }
        Summary ProcessSummary() const { return Summarize(process); }
    };
    void Add(float cpuMs, float submitMs, float frameMs);
    // The same, and the frame counted as `scene`'s own unless `scene` is empty.
    void Add(float cpuMs, float submitMs, float frameMs, std::string_view scene, float processMs);
    void AddLoad(std::string_view scene, float ms);
    void Clear();
    const std::vector<float>& cpu() const { return cpu_; }
    const std::vector<float>& submit() const { return submit_; }
    const std::vector<float>& frame() const { return frame_; }
    const std::vector<Scene>& scenes() const { return scenes_; }  // in the order first seen
    Summary CpuSummary() const { return Summarize(cpu_); }
    Summary SubmitSummary() const { return Summarize(submit_); }
    Summary FrameSummary() const { return Summarize(frame_); }
    // The p-th percentile (0..100) by nearest rank; 0 for no samples.
    static float Percentile(std::vector<float> samples, float p);
    static Summary Summarize(const std::vector<float>& samples);

private:
    static constexpr size_t kCap = 1 << 18;  // about an hour at 60 frames a second
    Scene& SceneNamed(std::string_view name);
    std::vector<float> cpu_, submit_, frame_;
    size_t next_ = 0;
    std::vector<Scene> scenes_;
    std::vector<size_t> sceneNext_;  // each scene's ring position once full
};

// What the last frame drew.
struct RenderCounters {
    int drawCalls = 0;
    int objectsDrawn = 0;   // mesh renderers in view
    int objectsCulled = 0;  // outside the view
    int shadowCasters = 0;
    int localLights = 0;
    int particles = 0;
    int uiQuads = 0;
    bool cameraActive = false;
};

class Renderer final : public EngineService {
public:
    // Null with `error` when the shaders cannot be built on this driver.
    static std::unique_ptr<Renderer> Create(std::shared_ptr<Window> window, std::string& error,
                                            RendererOptions options = {});
    ~Renderer() override;

    void OnInput() override;   // drains window events, marks the frame's start
    void OnRender() override;  // draws the frame and presents it (or the one before, see overlapPresent)
    void OnSceneLoaded() override;

    // PNG of the last drawn frame (interface included). False, with a log line, on failure.
    bool Screenshot(const std::string& path) const;
    // The last frame as RGBA, top row first. With `direct` drawing that is the window's back buffer:
    // still unshown with overlapPresent, else after the swap (kept by Mesa's software drivers,
    // undefined on drivers that flip buffers), so turn `direct` off before a frame that must be
    // read back.
    std::vector<uint8_t> ReadPixels(int& width, int& height) const;

    FrameTimes& frameTimes() { return times_; }
    const RenderCounters& counters() const { return counters_; }
    RendererOptions& options() { return options_; }
    Window& window() { return *window_; }
    Vec2 viewportSize() const;
    // True while the first shown frames still carry the shader warm-up (warm_up.cpp).
    bool warmingUp() const;

    struct Impl;

private:
    Renderer() = default;
    void ShowPendingFrame();

    std::shared_ptr<Window> window_;
    RendererOptions options_;
    std::unique_ptr<Impl> impl_;
    FrameTimes times_;
    AutoScale autoScale_;
    float refreshMs_ = 0;  // the window's refresh interval while vsync paces frames
    RenderCounters counters_;
    std::chrono::steady_clock::time_point frameStart_{}, lastPresent_{};
    double frameStartCpu_ = 0;  // thread processor time, seconds
    double lastPresentProcessCpu_ = 0;  // the process's processor time, seconds
    bool started_ = false;
    bool showAtOnce_ = true;    // the next frame is a scene's first
    bool showPending_ = false;  // a drawn frame waits to be shown (or counted)
    float pendingCpuMs_ = 0, pendingSubmitMs_ = 0;
    bool pendingAuto_ = false;
    std::string pendingScene_;  // the scene the pending frame was drawn in
    bool pendingFirst_ = false;  // and it is that scene's first frame
    bool loading_ = false;  // a scene was loaded and its first frame is not shown yet
    std::chrono::steady_clock::time_point loadFrom_{};  // the last frame shown before that load
};

}  // namespace engine
