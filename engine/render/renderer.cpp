/*
 * Draws each frame, shows it and keeps its timings. OnInput marks the start of a frame; OnRender
 * shows the frame still pending from last time, simulates the particles, draws the 3D view and
 * then the interface, and leaves the result pending. ShowPendingFrame swaps the window and feeds
 * the measured times to FrameTimes and the automatic scale, either at once or at the start of the
 * next OnRender. Impl owns the OpenGL objects and remembers the target and size of the last frame,
 * which ReadPixels and Screenshot rely on.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/core/log.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"
#include "engine/render/text_picture.h"

namespace engine {

using Clock = std::chrono::steady_clock;

// ---- FrameTimes ----

void FrameTimes::Add(float cpuMs, float submitMs, float frameMs) {
    // The three lists grow together up to kCap, then become a ring. next_ is still 0 at that
    // point, so the oldest sample is overwritten first, and from then on the lists are no longer
    // in time order.
    if (cpu_.size() < kCap) {
        cpu_.push_back(cpuMs);
        submit_.push_back(submitMs);
        frame_.push_back(frameMs);
        return;
    }
    cpu_[next_] = cpuMs;
    submit_[next_] = submitMs;
    frame_[next_] = frameMs;
    next_ = (next_ + 1) % kCap;
}

void FrameTimes::Add(float cpuMs, float submitMs, float frameMs, std::string_view scene, float processMs) {
    Add(cpuMs, submitMs, frameMs);
    if (scene.empty()) return;
    Scene& s = SceneNamed(scene);
    if (s.frame.size() < kCap) {
        s.cpu.push_back(cpuMs);
        s.frame.push_back(frameMs);
        s.process.push_back(processMs);
        return;
    }
    // sceneNext_ runs parallel to scenes_, so the scene's offset in its vector finds its ring
    // position.
    size_t& next = sceneNext_[size_t(&s - scenes_.data())];
    s.cpu[next] = cpuMs;
    s.frame[next] = frameMs;
    s.process[next] = processMs;
    next = (next + 1) % kCap;
}

void FrameTimes::AddLoad(std::string_view scene, float ms) {
    if (!scene.empty()) SceneNamed(scene).loadMs.push_back(ms);
}

// Finds or adds a scene. The reference holds only until another scene is added, since growing the
// vector may move its elements.
FrameTimes::Scene& FrameTimes::SceneNamed(std::string_view name) {
    for (Scene& s : scenes_)
        if (s.name == name) return s;
    // Both vectors grow here together; Add depends on their indices matching.
    sceneNext_.push_back(0);
    return scenes_.emplace_back(Scene{std::string(name), {}, {}, {}, {}});
}

void FrameTimes::Clear() {
    cpu_.clear();
    submit_.clear();
    frame_.clear();
    next_ = 0;
    scenes_.clear();
    sceneNext_.clear();
}

// Takes its own copy because nth_element reorders the samples.
float FrameTimes::Percentile(std::vector<float> v, float p) {
    if (v.empty()) return 0;
    p = Clamp(p, 0.0f, 100.0f);
    // Ten samples at p = 95 give 9.5, rounded up to rank 10, index 9. p = 0 gives rank 0, which is
    // mapped to the smallest sample.
    size_t rank = size_t(std::ceil(p / 100.0f * float(v.size())));
    size_t idx = rank == 0 ? 0 : rank - 1;
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(idx), v.end());
    return v[idx];
}

FrameTimes::Summary FrameTimes::Summarize(const std::vector<float>& v) {
    Summary s;
    s.count = v.size();
    if (v.empty()) return s;
    // Summed in double, since a long run of small floats would lose precision in a float total.
    double sum = 0;
    for (float x : v) sum += x;
    s.mean = float(sum / double(v.size()));
    s.p50 = Percentile(v, 50);
    s.p95 = Percentile(v, 95);
    s.p99 = Percentile(v, 99);
    s.max = *std::max_element(v.begin(), v.end());
    s.fps = s.mean > 0 ? 1000.0f / s.mean : 0;
    return s;
}

// ---- helpers ----

namespace {

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
// Counts the calling thread alone, so two readings can be subtracted only when both come from the
// same thread.
double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace

// ---- Impl ----

Renderer::Impl::~Impl() {
    // Init handed out the address of this font, so it is withdrawn before the member is destroyed.
    UnshareFontWithPictures(&font);
    for (auto& [id, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [p, t] : textures) glDeleteTextures(1, &t.id);
    // This also runs after an Init that gave up early; the OpenGL delete calls skip names that are
    // zero.
    GLuint texs[] = {whiteTex, fontTex, shadowTex};
    glDeleteTextures(3, texs);
    GLuint bufs[] = {instanceVbo, particleVbo, uiVbo};
    glDeleteBuffers(3, bufs);
    GLuint vaos[] = {emptyVao, particleVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    glDeleteFramebuffers(1, &shadowFbo);
    frameTarget.Release();
    scaledTarget.Release();
}

bool Renderer::Impl::Init(std::string& error, const RendererOptions& options) {
    using namespace shaders;
    for (int v = 0; v < kLitVariants; ++v)
        if (!lit[v].Build("lit", kLitVertex, kLitFragment, error, kLitVariantDefines[v])) return false;
    // The chain stops at the first program that fails, so `error` describes that one.
    if (!depth.Build("depth", kDepthVertex, kDepthFragment, error) ||
        !sky[0].Build("sky", kSkyVertex, kSkyFragment, error) ||
        !sky[1].Build("sky", kSkyVertex, kSkyFragment, error, "#define SKY_PICTURE\n") ||
        !particle.Build("particle", kParticleVertex, kParticleFragment, error) ||
        !ui[0].Build("ui", kUiVertex, kUiFragment, error) || !ui[1].Build("ui", kUiVertex, kUiFragment, error, "#define TEXT\n"))
        return false;

    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceVbo);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTex);
    glBindTexture(GL_TEXTURE_2D, whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this line the one-level texture would
    // be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (!InitShadowMap(options.shadowMapSize, error)) return false;

    glGenTextures(1, &fontTex);
    glBindTexture(GL_TEXTURE_2D, fontTex);
    // Only reserves storage: one byte per texel, contents undefined until something is uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    font.Load("DejaVu Sans");
    ShareFontWithPictures(&font);

    // Particles: position, uv, colour.
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glEnableVertexAttribArray(0);
    // The offsets must follow ParticleVertex: three floats, two floats from byte 12, four colour
    // bytes from byte 20. GL_TRUE on the colour maps 0..255 to 0..1.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleVertex), reinterpret_cast<void*>(20));

    // Interface: position, uv, colour, mode.
    glGenVertexArrays(1, &uiVao);
    glGenBuffers(1, &uiVbo);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glEnableVertexAttribArray(0);
    // The offsets must follow UiVertex: two floats, two floats from byte 8, four colour bytes from
    // byte 16, one float from byte 20.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(20));
    // Unbound so that later attribute calls cannot change the interface's layout by accident.
    glBindVertexArray(0);

    // The GPU keeps the atlas; the CPU's copy (4 MB) goes once it is uploaded.
    atlasTexture = SpriteAtlas::Builtin().Paint();
    // Must come before the pixels are dropped, as the upload reads them.
    TextureFor(atlasTexture);
    std::vector<uint8_t>().swap(atlasTexture->pixels);  // `= {}` would keep the capacity
    SpriteAtlas::RegisterNames();
    defaultSky.kind = MaterialKind::Sky;
    return true;
}

void Renderer::Impl::Target::Ensure(int width, int height) {
    // Called every frame, so an unchanged size costs nothing. On a new size the names are kept and
    // only their storage is allocated again.
    if (width == w && height == h && fbo) return;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &color);
        glGenRenderbuffers(1, &depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        LogError("an off-screen picture of {}x{} cannot be rendered to", width, height);
    // Recorded even after a failed check, so the error is logged once per size and not on every
    // frame.
    w = width;
    h = height;
}

// Resetting the struct clears the names, so the next Ensure builds the target anew and a second
// Release deletes nothing.
void Renderer::Impl::Target::Release() {
    glDeleteFramebuffers(1, &fbo);
    GLuint rbs[] = {color, depth};
    glDeleteRenderbuffers(2, rbs);
    *this = {};
}

// Copies the finished picture into the window's back buffer; it becomes visible only with the swap
// in ShowPendingFrame.
void Renderer::Impl::Present(int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameTarget.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// ---- Renderer ----

std::unique_ptr<Renderer> Renderer::Create(std::shared_ptr<Window> window, std::string& error, RendererOptions options) {
    if (!window) {
        error = "no window";
        return nullptr;
    }
    // The constructor is private, which make_unique could not reach.
    std::unique_ptr<Renderer> r(new Renderer());
    r->window_ = std::move(window);
    r->options_ = options;
    r->impl_ = std::make_unique<Impl>();
    // Returning here destroys the half-built renderer, and Impl's destructor frees what Init had
    // made.
    if (!r->impl_->Init(error, options)) return nullptr;
    r->refreshMs_ = r->window_->refreshIntervalMs();
    return r;
}

// impl_ goes first, so its OpenGL objects are deleted while window_ is still held.
Renderer::~Renderer() { impl_.reset(); }

Vec2 Renderer::viewportSize() const { return window_->drawableSize(); }

bool Renderer::warmingUp() const { return impl_->warming; }

// The load is timed from the last shown frame until ShowPendingFrame shows the first frame drawn
// after this call.
void Renderer::OnSceneLoaded() {
    showAtOnce_ = true;
    loading_ = true;
    loadFrom_ = lastPresent_;  // before the first frame: set when frames start
}

void Renderer::OnInput() {
    frameStart_ = Clock::now();
    frameStartCpu_ = ThreadCpuSeconds();
    // The first frame has no earlier one to measure from; without these values its interval would
    // run from the clock's epoch.
    if (!started_) {
        lastPresent_ = loadFrom_ = frameStart_;
        lastPresentProcessCpu_ = ProcessCpuSeconds();
        started_ = true;
    }
    // Comes after the time marks, so handling events counts towards the frame.
    if (options_.pumpEvents) window_->PumpEvents();
}

void Renderer::OnRender() {
    // Covers a first render that no OnInput came before.
    if (!started_) {
        frameStart_ = lastPresent_ = loadFrom_ = Clock::now();
        frameStartCpu_ = ThreadCpuSeconds();
        lastPresentProcessCpu_ = ProcessCpuSeconds();
        started_ = true;
    }
    // The frame drawn last time goes to the screen now: its pixels were rasterized by the driver's
    // threads while this frame's game update ran.
    if (showPending_) ShowPendingFrame();
    Vec2 ds = window_->drawableSize();
    // A window can report a size of zero, and a render target needs at least one pixel each way.
    int w = std::max(1, int(ds.x)), h = std::max(1, int(ds.y));
    // Straight into the window when the picture is shown: on a software rasterizer copying a
    // whole frame over costs as much as drawing it. Kept off screen when it is only kept.
    const bool direct = options_.present && options_.direct;
    if (!direct) impl_->frameTarget.Ensure(w, h);
    const GLuint frameFbo = direct ? 0 : impl_->frameTarget.fbo;
    impl_->drawTarget = frameFbo;
    impl_->drawnW = w;
    impl_->drawnH = h;
    counters_ = {};
    impl_->drawCalls = 0;

    // Particles move only where someone can see them.
    float dt = Time::deltaTime();
    for (ParticleSystem* ps : Engine::Current().FindObjectsOfType<ParticleSystem>())
        if (ps->enabled()) ps->Simulate(dt);

    Camera* cam = Camera::main();
    counters_.cameraActive = cam != nullptr;
    const bool automatic = options_.renderScale == RendererOptions::kAutoScale;
    // Automatic is recognized before the clamp, which would otherwise turn its 0 into a fixed 0.5.
    const float scale = automatic ? autoScale_.scale() : Clamp(options_.renderScale, 0.5f, 1.0f);
    // One warm-up draw a frame, made before the frame clears; not in the first frame, which
    // should reach the screen as soon as it can.
    if (impl_->warming && impl_->frame > 0 && options_.present) {
        // The reduced target may not exist yet, as it is first made by Ensure further down; until
        // then the warm-up uses the frame's own target.
        const GLuint sceneFbo = scale < 1.0f && impl_->scaledTarget.fbo ? impl_->scaledTarget.fbo : frameFbo;
        impl_->warming = impl_->WarmUpStep(sceneFbo, frameFbo);
    }
    if (cam && scale < 1.0f) {
        // The 3D view at fewer pixels, stretched over the frame; the interface stays sharp.
        const int sw = std::max(1, int(std::lround(float(w) * scale))), sh = std::max(1, int(std::lround(float(h) * scale)));
        // A 1280x720 window at scale 0.75 gets a 960x540 target here.
        impl_->scaledTarget.Ensure(sw, sh);
        impl_->drawTarget = impl_->scaledTarget.fbo;
        impl_->RenderScene(cam, sw, sh, counters_, options_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->scaledTarget.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Back to the full-size frame, so the interface is drawn there and ReadPixels later reads
        // the finished picture.
        impl_->drawTarget = frameFbo;
    } else if (cam) {
        if (impl_->scaledTarget.fbo) impl_->scaledTarget.Release();
        impl_->RenderScene(cam, w, h, counters_, options_);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, impl_->drawTarget);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        // glClear obeys the depth mask, so a mask left off by earlier drawing would keep the old
        // depth values.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (options_.drawUi) {
        // Drawable pixels per window unit: 2 when a window 1280 units wide has 2560 pixels.
        float ratio = window_->width() > 0 ? ds.x / float(window_->width()) : 1.0f;
        impl_->RenderUi(w, h, ratio, counters_);
    }
    counters_.drawCalls = impl_->drawCalls;
    if (options_.present && !direct) impl_->Present(w, h);
    auto cpuEnd = Clock::now();
    // Taken before any swap of this frame, so the time spent showing it is not part of its drawing
    // cost.
    double cpuUsed = ThreadCpuSeconds() - frameStartCpu_;
    pendingCpuMs_ = float(cpuUsed * 1000.0);
    pendingSubmitMs_ = std::chrono::duration<float, std::milli>(cpuEnd - frameStart_).count();
    // Without a camera there is no 3D view for the scale to act on, so such frames must not steer
    // it.
    pendingAuto_ = automatic && cam;
    // Stored with the frame because another scene may be active by the time it is shown.
    pendingScene_ = Engine::Current().activeScene().name;
    pendingFirst_ = loading_ && showAtOnce_;
    // A scene's first frame is shown at once (a player waits for it); later ones are shown when
    // the next frame is ready to draw, so the rasterizing overlaps the game's own work.
    const bool showLater = options_.present && options_.overlapPresent && !showAtOnce_;
    // Cleared only now, because pendingFirst_ and showLater above both read it.
    showAtOnce_ = false;
    // Hands the commands to the driver now; they could otherwise wait in a buffer until the swap
    // and lose the overlap with the game's update.
    glFlush();
    showPending_ = true;
    if (!showLater) ShowPendingFrame();
    // Gives the next frame a start even if OnInput is not called; otherwise OnInput overwrites it.
    frameStart_ = Clock::now();
    frameStartCpu_ = ThreadCpuSeconds();
    if (++impl_->frame % 120 == 0) impl_->Sweep();
    static int errorsLogged = 0;
    // The counter is static, so at most five warnings are logged in the whole process, however
    // long an error repeats.
    if (GLenum e = glGetError(); e != GL_NO_ERROR && errorsLogged < 5) {
        ++errorsLogged;
        LogWarning("OpenGL error 0x{:x} in frame {}", unsigned(e), impl_->frame);
    }
}

// Also runs with presenting off: nothing is swapped then, but the frame is still timed and
// counted.
void Renderer::ShowPendingFrame() {
    showPending_ = false;
    if (options_.present) window_->Swap();
    auto end = Clock::now();
    const float frameMs = std::chrono::duration<float, std::milli>(end - lastPresent_).count();
    // While a scene loads, the frames shown (the last one drawn before the load, shown after the
    // build, and the scene's first) count as the load, not as either scene's frames.
    const double processCpu = ProcessCpuSeconds();
    times_.Add(pendingCpuMs_, pendingSubmitMs_, frameMs, loading_ ? std::string_view{} : std::string_view(pendingScene_),
               float((processCpu - lastPresentProcessCpu_) * 1000.0));
    lastPresentProcessCpu_ = processCpu;
    // With overlap, the first frame shown after a load is still the old scene's, with
    // pendingFirst_ false. The load ends only with the next one, drawn in the new scene, and
    // loadFrom_ still points to before the build.
    if (loading_ && pendingFirst_) {
        times_.AddLoad(pendingScene_, std::chrono::duration<float, std::milli>(end - loadFrom_).count());
        loading_ = false;
    }
    // Frames paced by the display's refresh are not late: the budget is at least one refresh.
    if (pendingAuto_) autoScale_.Add(frameMs, std::max(options_.frameBudgetMs, refreshMs_));
    lastPresent_ = end;
}

std::vector<uint8_t> Renderer::ReadPixels(int& width, int& height) const {
    width = impl_->drawnW;
    height = impl_->drawnH;
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
    if (px.empty()) return px;
    // A frame drawn into the window is in its back buffer (shown or not yet).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->drawTarget);
    // The window's framebuffer, name 0, has no colour attachments, so its back buffer is named
    // instead.
    glReadBuffer(impl_->drawTarget ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // Rows must follow each other without padding, as the row arithmetic below assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> flipped(px.size());
    // OpenGL returns the bottom row first: with a height of 3, output row 0 is copied from row 2.
    for (int y = 0; y < height; ++y) std::memcpy(&flipped[size_t(y) * row], &px[size_t(height - 1 - y) * row], row);
    // Blending can leave any alpha in the frame, which would make the saved picture partly
    // see-through.
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    return flipped;
}

bool Renderer::Screenshot(const std::string& path) const {
    int w = 0, h = 0;
    std::vector<uint8_t> px = ReadPixels(w, h);
    if (px.empty()) {
        LogWarning("screenshot '{}' not written: nothing has been drawn yet", path);
        return false;
    }
    if (!WritePng(path, w, h, px)) return false;
    LogInfo("screenshot written: {} ({}x{})", path, w, h);
    return true;
}

}  // namespace engine
