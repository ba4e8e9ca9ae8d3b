#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/core/log.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"

namespace engine {

using Clock = std::chrono::steady_clock;

// ---- FrameTimes ----

void FrameTimes::Add(float cpuMs, float submitMs, float frameMs) {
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

void FrameTimes::Clear() {
    cpu_.clear();
    submit_.clear();
    frame_.clear();
    next_ = 0;
}

float FrameTimes::Percentile(std::vector<float> v, float p) {
    if (v.empty()) return 0;
    p = Clamp(p, 0.0f, 100.0f);
    size_t rank = size_t(std::ceil(p / 100.0f * float(v.size())));
    size_t idx = rank == 0 ? 0 : rank - 1;
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(idx), v.end());
    return v[idx];
}

FrameTimes::Summary FrameTimes::Summarize(const std::vector<float>& v) {
    Summary s;
    s.count = v.size();
    if (v.empty()) return s;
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

// ---- gl::Program ----

namespace gl {

Program::~Program() {
    if (id_) glDeleteProgram(id_);
}

static GLuint Compile(GLenum type, const char* body, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* parts[2] = {kVersionLine, body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
        log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool Program::Build(const char* name, const char* vertex, const char* fragment, std::string& error) {
    std::string log;
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
    if (!vs) {
        error = fmt::format("{} vertex shader: {}", name, log);
        return false;
    }
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, log);
    if (!fs) {
        glDeleteShader(vs);
        error = fmt::format("{} fragment shader: {}", name, log);
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(id_, sizeof(buf) - 1, nullptr, buf);
        error = fmt::format("{} program: {}", name, buf);
        return false;
    }
    return true;
}

GLint Program::Loc(const char* uniform) {
    auto it = locs_.find(uniform);
    if (it != locs_.end()) return it->second;
    GLint l = glGetUniformLocation(id_, uniform);
    locs_.emplace(uniform, l);
    return l;
}

}  // namespace gl

// ---- helpers ----

namespace {

struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        // Rows of the matrix combine into the six clip planes.
        auto row = [&](int r) { return Vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
        Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        for (Vec4& p : planes) p /= std::max(1e-12f, glm::length(Vec3(p)));
    }
    bool Visible(const Bounds& b) const {
        for (const Vec4& p : planes) {
            Vec3 n(p);
            float r = glm::dot(glm::abs(n), b.extents);
            if (glm::dot(n, b.center) + p.w < -r) return false;
        }
        return true;
    }
    bool Visible(const Vec3& c, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), c) + p.w < -radius) return false;
        return true;
    }
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uint8_t Byte(float v) { return uint8_t(std::lround(Clamp01(v) * 255.0f)); }

float Luminance(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

}  // namespace

// ---- Impl ----

Renderer::Impl::~Impl() {
    for (auto& [id, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [p, t] : textures) glDeleteTextures(1, &t.id);
    GLuint texs[] = {whiteTex, fontTex, shadowTex};
    glDeleteTextures(3, texs);
    GLuint bufs[] = {instanceVbo, particleVbo, uiVbo};
    glDeleteBuffers(3, bufs);
    GLuint vaos[] = {emptyVao, particleVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    GLuint fbos[] = {fbo, shadowFbo};
    glDeleteFramebuffers(2, fbos);
    GLuint rbs[] = {colorRb, depthRb};
    glDeleteRenderbuffers(2, rbs);
}

bool Renderer::Impl::Init(std::string& error, const RendererOptions& options) {
    using namespace shaders;
    if (!lit.Build("lit", kLitVertex, kLitFragment, error) || !depth.Build("depth", kDepthVertex, kDepthFragment, error) ||
        !sky.Build("sky", kSkyVertex, kSkyFragment, error) ||
        !particle.Build("particle", kParticleVertex, kParticleFragment, error) ||
        !ui.Build("ui", kUiVertex, kUiFragment, error))
        return false;

    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceVbo);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTex);
    glBindTexture(GL_TEXTURE_2D, whiteTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    int size = options.shadowMapSize;
    if (size <= 0) {
        // Software rasterisers spend much of a frame on a large map; hardware does not notice.
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string name = r ? r : "";
        bool software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                        name.find("SwiftShader") != std::string::npos;
        size = software ? 1024 : 2048;
    }
    shadowSize = std::clamp(size, 256, 8192);
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the shadow map cannot be rendered to";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenTextures(1, &fontTex);
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    font.Load("DejaVu Sans");

    // Particles: position, uv, colour.
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glEnableVertexAttribArray(0);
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
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(20));
    glBindVertexArray(0);

    atlasTexture = SpriteAtlas::Builtin().texture();
    SpriteAtlas::RegisterNames();
    defaultSky.kind = MaterialKind::Sky;
    return true;
}

void Renderer::Impl::EnsureTarget(int w, int h) {
    if (w == targetW && h == targetH && fbo) return;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colorRb);
        glGenRenderbuffers(1, &depthRb);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        LogError("the frame picture of {}x{} cannot be rendered to", w, h);
    targetW = w;
    targetH = h;
}

Renderer::Impl::GpuMesh* Renderer::Impl::MeshFor(const MeshPtr& mesh) {
    auto [it, fresh] = meshes.try_emplace(mesh->id());
    GpuMesh& g = it->second;
    if (fresh) {
        g.source = mesh;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        constexpr GLsizei stride = 36;
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(32));
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        for (GLuint i = 0; i < 4; ++i) {
            glEnableVertexAttribArray(4 + i);
            glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), reinterpret_cast<void*>(size_t(i) * 16));
            glVertexAttribDivisor(4 + i, 1);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBindVertexArray(0);
    }
    if (g.version == mesh->version()) return g.valid ? &g : nullptr;
    g.version = mesh->version();
    g.valid = false;
    if (!mesh->Valid()) {
        if (reportedMeshes.insert(mesh->id()).second)
            LogWarning("mesh '{}' has triangles that point outside its {} vertices; it is not drawn", mesh->name,
                       mesh->vertexCount());
        return nullptr;
    }
    const auto& pos = mesh->vertices();
    const size_t n = pos.size();
    std::vector<Vec3> normals = mesh->normals();
    if (normals.size() != n) {
        // Missing or mismatched normals: derive them from the faces.
        Mesh tmp(*mesh);
        tmp.RecalculateNormals();
        normals = tmp.normals();
    }
    const auto& uv = mesh->uv();
    const auto& col = mesh->colors();
    std::vector<uint8_t> data(n * 36);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &data[i * 36];
        float f[8] = {pos[i].x, pos[i].y, pos[i].z, normals[i].x, normals[i].y, normals[i].z,
                      i < uv.size() ? uv[i].x : 0.0f, i < uv.size() ? uv[i].y : 0.0f};
        std::memcpy(p, f, sizeof(f));
        Color c = i < col.size() ? col[i] : Color::White();
        p[32] = Byte(c.r);
        p[33] = Byte(c.g);
        p[34] = Byte(c.b);
        p[35] = Byte(c.a);
    }
    std::vector<uint32_t> indices;
    g.subs.clear();
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
        const auto& t = mesh->GetTriangles(s);
        g.subs.push_back({GLsizei(t.size()), indices.size() * sizeof(uint32_t)});
        for (int i : t) indices.push_back(uint32_t(i));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_DYNAMIC_DRAW);
    g.valid = n > 0 && !indices.empty();

    return g.valid ? &g : nullptr;
}

GLuint Renderer::Impl::TextureFor(const std::shared_ptr<Texture>& tex, bool mipmaps) {
    if (!tex) return whiteTex;
    auto [it, fresh] = textures.try_emplace(tex.get());
    GpuTexture& g = it->second;
    // A dead source means a new texture now lives at the old one's address.
    const bool upload = fresh || g.source.expired() || g.version != tex->version;
    g.source = tex;
    if (fresh) glGenTextures(1, &g.id);
    if (!upload) return g.id;
    g.version = tex->version;
    if (!tex->valid()) {
        if (g.width != -1)
            LogWarning("texture of {}x{} pixels has {} bytes; drawn white", tex->width, tex->height, tex->pixels.size());
        g.width = -1;
        glBindTexture(GL_TEXTURE_2D, g.id);
        const uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        return g.id;
    }
    // Rows arrive top first; OpenGL's v runs up from the bottom row.
    const size_t row = size_t(tex->width) * 4;
    std::vector<uint8_t> flipped(tex->pixels.size());
    for (int y = 0; y < tex->height; ++y)
        std::memcpy(&flipped[size_t(y) * row], &tex->pixels[size_t(tex->height - 1 - y) * row], row);
    glBindTexture(GL_TEXTURE_2D, g.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    g.width = tex->width;
    g.height = tex->height;
    return g.id;
}

void Renderer::Impl::UploadFontAtlas() {
    if (fontVersion == font.version() || font.pixels().empty()) return;
    fontVersion = font.version();
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FontAtlas::kAtlasSize, FontAtlas::kAtlasSize, GL_RED, GL_UNSIGNED_BYTE,
                    font.pixels().data());
}

void Renderer::Impl::Sweep() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        if (it->second.source.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            reportedMeshes.erase(it->first);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::Impl::BuildRuns(const std::vector<Item>& items, bool merge, bool byMaterial, std::vector<Run>& out) {
    size_t i = 0;
    while (i < items.size()) {
        size_t j = i + 1;
        if (merge)
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].sub == items[i].sub &&
                   items[j].material->doubleSided == items[i].material->doubleSided &&
                   (!byMaterial || (items[j].material == items[i].material && items[j].receive == items[i].receive &&
                                    items[j].lights == items[i].lights)))
                ++j;
        Run r{items[i].material, items[i].mesh, items[i].sub, items[i].receive, instanceData.size(), j - i, 1e30f,
              items[i].lights};
        for (size_t k = i; k < j; ++k) r.nearest = std::min(r.nearest, items[k].distance);
        for (size_t k = i; k < j; ++k) instanceData.push_back(items[k].model);
        out.push_back(r);
        i = j;
    }
}

void Renderer::Impl::DrawRun(const Run& run) {
    const GpuMesh::Sub& sub = run.mesh->subs[size_t(run.sub)];
    glBindVertexArray(run.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(4 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                              reinterpret_cast<void*>(run.first * sizeof(Mat4) + size_t(i) * 16));
    glDrawElementsInstanced(GL_TRIANGLES, sub.count, GL_UNSIGNED_INT, reinterpret_cast<void*>(sub.offset),
                            GLsizei(run.count));
    ++drawCalls;
}

void Renderer::Impl::RenderScene(Camera* camera, int w, int h, RenderCounters& counters, const RendererOptions& options) {
    Engine& eng = Engine::Current();
    const float aspect = float(w) / float(std::max(1, h));
    const Mat4 view = camera->ViewMatrix();
    const Mat4 proj = camera->ProjectionMatrix(aspect);
    const Mat4 viewProj = proj * view;
    const Vec3 camPos = camera->transform().position();
    const Vec3 camFwd = camera->transform().forward();
    const Frustum frustum(viewProj);

    // Lights: the brightest sun, and the local lights nearest the camera that can touch the view.
    Light* sun = nullptr;
    float sunScore = -1;
    std::vector<std::pair<float, Light*>> locals;
    for (Light* l : eng.FindObjectsOfType<Light>()) {
        if (!l->lit()) continue;
        if (l->type == LightType::Directional) {
            float s = l->intensity * Luminance(l->color);
            if (s > sunScore) sunScore = s, sun = l;
        } else {
            Vec3 p = l->transform().position();
            if (l->range <= 0 || !frustum.Visible(p, l->range)) continue;
            locals.emplace_back(glm::length(p - camPos), l);
        }
    }
    size_t nLocal = std::min(locals.size(), size_t(Light::kMaxLocalLights));
    std::partial_sort(locals.begin(), locals.begin() + ptrdiff_t(nLocal), locals.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    counters.localLights = int(nLocal);

    // Sun shadow: one square map following the camera, snapped to whole texels against shimmer.
    const bool shadowsOn = options.shadows && sun && sun->shadows != LightShadows::None && RenderSettings::shadowStrength > 0;
    Mat4 lightVP(1.0f);
    float shadowRadius = 1;
    Vec3 toSun = sun ? -sun->transform().forward() : Vec3(0, 1, 0);
    if (shadowsOn) {
        float dist = std::max(1.0f, RenderSettings::shadowDistance);
        Vec3 focus = camPos + camFwd * (dist * 0.45f);
        shadowRadius = dist * 0.55f;
        Vec3 up = std::fabs(toSun.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        Mat4 lv = glm::lookAt(focus + toSun * 250.0f, focus, up);
        Mat4 lp = glm::ortho(-shadowRadius, shadowRadius, -shadowRadius, shadowRadius, 1.0f, 500.0f);
        Vec4 o = lp * lv * Vec4(0, 0, 0, 1);
        float half = float(shadowSize) * 0.5f;
        Vec2 px = Vec2(o) * half;
        Vec2 snapped = glm::round(px);
        lp[3][0] += (snapped.x - px.x) / half;
        lp[3][1] += (snapped.y - px.y) / half;
        lightVP = lp * lv;
    }
    const Frustum lightFrustum(lightVP);

    // What to draw.
    std::vector<Item> opaque, transparent, casters;
    for (MeshRenderer* r : eng.FindObjectsOfType<MeshRenderer>()) {
        if (!r->enabled()) continue;
        MeshFilter* f = r->GetComponent<MeshFilter>();
        if (!f || !f->sharedMesh || f->sharedMesh->vertexCount() == 0) continue;
        const Mat4 model = r->transform().LocalToWorldMatrix();
        const Bounds wb = f->sharedMesh->bounds().Transformed(model);
        const bool visible = frustum.Visible(wb);
        const bool casts = shadowsOn && r->castShadows && lightFrustum.Visible(wb);
        if (!visible) ++counters.objectsCulled;
        if (!visible && !casts) continue;
        GpuMesh* gm = MeshFor(f->sharedMesh);
        if (!gm) continue;
        if (visible) ++counters.objectsDrawn;
        const float depthAlong = glm::dot(wb.center - camPos, camFwd);
        const float radius = glm::length(wb.extents);
        // A light whose range misses the bounds adds nothing to any of the item's pixels, so the
        // shader need not loop over it. The margin covers meshes edited since their bounds.
        uint32_t lightMask = 0;
        for (size_t i = 0; i < nLocal; ++i) {
            const Light* l = locals[i].second;
            const Vec3 p = l->transform().position();
            const Vec3 d = glm::max(glm::abs(p - wb.center) - wb.extents, Vec3(0.0f));
            const float reach = l->range + 0.5f;
            if (glm::dot(d, d) < reach * reach) lightMask |= 1u << i;
        }
        const auto& mats = r->sharedMaterials;
        for (int s = 0; s < int(gm->subs.size()); ++s) {
            if (gm->subs[size_t(s)].count == 0) continue;
            const Material* m = mats.empty() ? nullptr : mats[size_t(std::min<size_t>(size_t(s), mats.size() - 1))].get();
            if (!m || m->kind == MaterialKind::Sky) m = &defaultMaterial;
            Item it{m, gm, s, r->receiveShadows, depthAlong, model, lightMask};
            if (visible && !m->transparent()) it.distance = std::max(depthAlong, radius);
            if (visible) (m->transparent() ? transparent : opaque).push_back(it);
            if (casts && !m->transparent()) casters.push_back(it);
        }
    }
    counters.shadowCasters = int(casters.size());
    auto key = [](const Item& a, const Item& b) {
        if (a.material != b.material) return a.material < b.material;
        if (a.mesh != b.mesh) return a.mesh < b.mesh;
        if (a.sub != b.sub) return a.sub < b.sub;
        if (a.lights != b.lights) return a.lights < b.lights;
        return a.receive < b.receive;
    };
    std::sort(opaque.begin(), opaque.end(), key);
    std::sort(casters.begin(), casters.end(), [](const Item& a, const Item& b) {
        if (a.material->doubleSided != b.material->doubleSided) return a.material->doubleSided < b.material->doubleSided;
        return a.mesh != b.mesh ? a.mesh < b.mesh : a.sub < b.sub;
    });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const Item& a, const Item& b) { return a.distance > b.distance; });
    std::vector<Run> opaqueRuns, transparentRuns, shadowRuns;
    instanceData.clear();
    BuildRuns(opaque, true, true, opaqueRuns);
    // Near runs first: hidden pixels then fail the depth test before they are shaded.
    std::stable_sort(opaqueRuns.begin(), opaqueRuns.end(), [](const Run& a, const Run& b) { return a.nearest < b.nearest; });
    BuildRuns(transparent, false, true, transparentRuns);
    BuildRuns(casters, true, false, shadowRuns);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    size_t bytes = instanceData.size() * sizeof(Mat4);
    if (bytes > instanceCapacity) {
        instanceCapacity = std::max(bytes, instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity), nullptr, GL_STREAM_DRAW);  // orphan
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instanceData.data());

    // Shadow pass.
    if (shadowsOn) {
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glViewport(0, 0, shadowSize, shadowSize);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.5f, 3.0f);
        // Only faces turned to the sun: half the triangles. The light's view does not mirror the
        // world as the camera's does, so its front faces wind counter-clockwise.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        depth.Use();
        depth.Set("uViewProj", lightVP);
        for (const Run& r : shadowRuns) {
            if (r.material->doubleSided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            DrawRun(r);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Main pass.
    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget);
    glViewport(0, 0, w, h);
    const Color bg = camera->clearFlags == CameraClearFlags::SolidColor ? camera->backgroundColor : Color::Black();
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // clockwise front faces in the world's left-handed frame
    glDisable(GL_BLEND);

    const Vec3 sunColor = sun ? gl::Rgb(sun->color) * sun->intensity : Vec3(0);
    const Vec4 fog(RenderSettings::fogStartDistance,
                   1.0f / std::max(1e-3f, RenderSettings::fogEndDistance - RenderSettings::fogStartDistance),
                   RenderSettings::fog ? 1.0f : 0.0f, 0.0f);
    const Mat4 bias = glm::translate(Mat4(1.0f), Vec3(0.5f)) * glm::scale(Mat4(1.0f), Vec3(0.5f));
    lit.Use();
    lit.Set("uViewProj", viewProj);
    lit.Set("uShadowMatrix", bias * lightVP);
    lit.Set("uShadowNormalOffset", shadowsOn ? 1.5f * 2.0f * shadowRadius / float(shadowSize) : 0.0f);
    lit.Set("uShadowTexel", Vec2(1.0f / float(shadowSize)));
    lit.Set("uCameraPos", camPos);
    lit.Set("uSunDir", glm::normalize(toSun));
    lit.Set("uSunColor", sunColor);
    lit.Set("uAmbientSky", gl::Rgb(RenderSettings::ambientSky) * RenderSettings::ambientIntensity);
    lit.Set("uAmbientGround", gl::Rgb(RenderSettings::ambientGround) * RenderSettings::ambientIntensity);
    lit.Set("uFog", fog);
    lit.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
    lit.Set("uTex", 0);
    lit.Set("uShadowMap", 1);
    Vec4 lightPos[Light::kMaxLocalLights], lightCol[Light::kMaxLocalLights], lightDir[Light::kMaxLocalLights];
    for (size_t i = 0; i < nLocal; ++i) {
        Light* l = locals[i].second;
        lightPos[i] = Vec4(l->transform().position(), l->range);
        lightCol[i] = Vec4(gl::Rgb(l->color) * l->intensity, 0);
        float cosOuter = std::cos(Clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f * kDeg2Rad);
        lightDir[i] = Vec4(l->transform().forward(), l->type == LightType::Spot ? cosOuter : -2.0f);
    }
    // Each run gets only the lights that reach it, in the frame's order, so the sum is the same.
    uint32_t boundLights = ~0u;
    auto setLights = [&](uint32_t mask) {
        if (mask == boundLights) return;
        boundLights = mask;
        Vec4 pos[Light::kMaxLocalLights], col[Light::kMaxLocalLights], dir[Light::kMaxLocalLights];
        int n = 0;
        for (size_t i = 0; i < nLocal; ++i)
            if (mask & (1u << i)) pos[n] = lightPos[i], col[n] = lightCol[i], dir[n] = lightDir[i], ++n;
        lit.Set("uLightCount", n);
        if (n) {
            glUniform4fv(lit.Loc("uLightPos"), GLsizei(n), &pos[0][0]);
            glUniform4fv(lit.Loc("uLightColor"), GLsizei(n), &col[0][0]);
            glUniform4fv(lit.Loc("uLightDir"), GLsizei(n), &dir[0][0]);
        }
    };
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);

    const Material* bound = nullptr;
    bool boundReceive = false;
    auto setMaterial = [&](const Material& m, bool receive) {
        if (&m == bound && receive == boundReceive) return;
        bound = &m;
        boundReceive = receive;
        lit.Set("uColor", gl::Rgba(m.color));
        lit.Set("uEmission", gl::Rgb(m.emission));
        lit.Set("uVertexColor", m.useVertexColors ? 1.0f : 0.0f);
        lit.Set("uLit", m.kind == MaterialKind::Lit ? 1.0f : 0.0f);
        lit.Set("uSmooth", Clamp01(m.smoothness));
        lit.Set("uDoubleSided", m.doubleSided ? 1.0f : 0.0f);
        lit.Set("uUVTransform", Vec4(m.mainTextureScale, m.mainTextureOffset));
        lit.Set("uShadowStrength", shadowsOn && receive ? Clamp01(RenderSettings::shadowStrength) : 0.0f);
        glBindTexture(GL_TEXTURE_2D, TextureFor(m.mainTexture));
        if (m.doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        if (m.blend == BlendMode::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    for (const Run& r : opaqueRuns) {
        setLights(r.lights);
        setMaterial(*r.material, r.receive);
        DrawRun(r);
    }

    // Sky, behind everything drawn so far (it only fills pixels left at the far plane).
    if (camera->clearFlags == CameraClearFlags::Skybox) {
        const Material* skyMat = &defaultSky;
        if (auto* box = camera->GetComponent<Skybox>(); box && box->enabled() && box->material)
            skyMat = box->material.get();
        else if (RenderSettings::skybox)
            skyMat = RenderSettings::skybox.get();
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        sky.Use();
        sky.Set("uInvViewProj", glm::inverse(viewProj));
        sky.Set("uCameraPos", camPos);
        sky.Set("uTop", gl::Rgb(skyMat->skyTop));
        sky.Set("uHorizon", gl::Rgb(skyMat->skyHorizon));
        sky.Set("uBottom", gl::Rgb(skyMat->skyBottom));
        sky.Set("uTint", gl::Rgb(skyMat->color));
        sky.Set("uUseTex", skyMat->mainTexture ? 1.0f : 0.0f);
        sky.Set("uTex", 0);
        sky.Set("uSunDir", glm::normalize(toSun));
        sky.Set("uSunColor", sun ? gl::Rgb(sun->color) * std::min(1.0f, sun->intensity) : Vec3(0));
        sky.Set("uSunSize", sun ? skyMat->sunDiscSize : 0.0f);
        sky.Set("uFog", RenderSettings::fog ? 1.0f : 0.0f);
        sky.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
        glBindTexture(GL_TEXTURE_2D, skyMat->mainTexture ? TextureFor(skyMat->mainTexture, false) : whiteTex);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++drawCalls;
        glDepthFunc(GL_LESS);
    }

    // See-through surfaces, far to near.
    if (!transparentRuns.empty()) {
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        lit.Use();
        bound = nullptr;
        for (const Run& r : transparentRuns) {
            setLights(r.lights);
            setMaterial(*r.material, r.receive);
            DrawRun(r);
        }
    }
    DrawParticles(camera, viewProj, counters);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

void Renderer::Impl::DrawParticles(Camera* camera, const Mat4& viewProj, RenderCounters& counters) {
    Engine& eng = Engine::Current();
    const Vec3 camPos = camera->transform().position();
    const Quat camRot = camera->transform().rotation();
    const Vec3 right = camRot * Vec3(1, 0, 0), up = camRot * Vec3(0, 1, 0), fwd = camRot * Vec3(0, 0, 1);
    std::vector<std::pair<float, ParticleSystem*>> systems;
    for (ParticleSystem* ps : eng.FindObjectsOfType<ParticleSystem>())
        if (ps->enabled() && ps->particleCount() > 0)
            systems.emplace_back(glm::dot(ps->transform().position() - camPos, fwd), ps);
    if (systems.empty()) return;
    std::sort(systems.begin(), systems.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const SpriteAtlas& atlas = SpriteAtlas::Builtin();
    const float aw = float(atlas.texture()->width), ah = float(atlas.texture()->height);
    struct Batch {
        GLint first;
        GLsizei count;
        ParticleBlend blend;
    };
    std::vector<Batch> batches;
    particleVerts.clear();
    std::vector<std::pair<float, size_t>> order;
    for (auto& [d, ps] : systems) {
        const AtlasSprite* sp = atlas.Find(ps->sprite);
        if (!sp) sp = atlas.Find("SoftDot");
        // Half a texel in keeps filtering inside the sprite.
        Vec2 uv0((float(sp->x) + 0.5f) / aw, (ah - float(sp->y + sp->height) + 0.5f) / ah);
        Vec2 uv1((float(sp->x + sp->width) - 0.5f) / aw, (ah - float(sp->y) - 0.5f) / ah);
        const auto& ps_ = ps->particles();
        const Mat4 world = ps->worldSpace ? Mat4(1.0f) : ps->transform().LocalToWorldMatrix();
        order.clear();
        for (size_t i = 0; i < ps_.size(); ++i) {
            Vec3 p = ps->worldSpace ? ps_[i].position : Vec3(world * Vec4(ps_[i].position, 1.0f));
            order.emplace_back(glm::dot(p - camPos, fwd), i);
        }
        if (ps->blend == ParticleBlend::Alpha)
            std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        GLint first = GLint(particleVerts.size());
        for (auto& [depthAlong, i] : order) {
            if (depthAlong < 0) continue;  // behind the camera
            const auto& p = ps_[i];
            float t = Clamp01(p.age / p.lifetime);
            float size = p.size * Lerp(1.0f, ps->endSizeMultiplier, t) * 0.5f;
            float alpha = p.color.a * Lerp(1.0f, ps->endAlpha, t) * Clamp01(t * 12.5f + 0.2f);
            if (size <= 0 || alpha <= 0.002f) continue;
            Vec3 c = ps->worldSpace ? p.position : Vec3(world * Vec4(p.position, 1.0f));
            float ca = std::cos(p.rotation * kDeg2Rad), sa = std::sin(p.rotation * kDeg2Rad);
            Vec3 rx = (right * ca + up * sa) * size, ry = (up * ca - right * sa) * size;
            uint8_t r = Byte(p.color.r), g = Byte(p.color.g), b = Byte(p.color.b), a = Byte(alpha);
            auto v = [&](Vec3 q, float u, float vv) {
                particleVerts.push_back({q.x, q.y, q.z, u, vv, r, g, b, a});
            };
            Vec3 p00 = c - rx - ry, p10 = c + rx - ry, p11 = c + rx + ry, p01 = c - rx + ry;
            v(p00, uv0.x, uv0.y);
            v(p10, uv1.x, uv0.y);
            v(p11, uv1.x, uv1.y);
            v(p00, uv0.x, uv0.y);
            v(p11, uv1.x, uv1.y);
            v(p01, uv0.x, uv1.y);
        }
        GLsizei count = GLsizei(particleVerts.size()) - first;
        if (count > 0) batches.push_back({first, count, ps->blend});
        counters.particles += count / 6;
    }
    if (batches.empty()) return;
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleVerts.size() * sizeof(ParticleVertex)), particleVerts.data(),
                 GL_STREAM_DRAW);
    particle.Use();
    particle.Set("uViewProj", viewProj);
    particle.Set("uCameraPos", camPos);
    particle.Set("uTex", 0);
    particle.Set("uFog", Vec4(RenderSettings::fogStartDistance,
                              1.0f / std::max(1e-3f, RenderSettings::fogEndDistance - RenderSettings::fogStartDistance),
                              RenderSettings::fog ? 1.0f : 0.0f, 0.0f));
    particle.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(atlasTexture));
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    for (const Batch& b : batches) {
        if (b.blend == ParticleBlend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
        ++drawCalls;
    }
}

void Renderer::Impl::Present(int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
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
    std::unique_ptr<Renderer> r(new Renderer());
    r->window_ = std::move(window);
    r->options_ = options;
    r->impl_ = std::make_unique<Impl>();
    if (!r->impl_->Init(error, options)) return nullptr;
    return r;
}

Renderer::~Renderer() { impl_.reset(); }

Vec2 Renderer::viewportSize() const { return window_->drawableSize(); }

void Renderer::OnInput() {
    frameStart_ = Clock::now();
    frameStartCpu_ = ThreadCpuSeconds();
    if (!started_) {
        lastPresent_ = frameStart_;
        started_ = true;
    }
    if (options_.pumpEvents) window_->PumpEvents();
}

void Renderer::OnRender() {
    if (!started_) {
        frameStart_ = lastPresent_ = Clock::now();
        frameStartCpu_ = ThreadCpuSeconds();
        started_ = true;
    }
    Vec2 ds = window_->drawableSize();
    int w = std::max(1, int(ds.x)), h = std::max(1, int(ds.y));
    // Straight into the window when the picture is shown: on a software rasterizer copying a
    // whole frame over costs as much as drawing it. Kept off screen when it is only kept.
    const bool direct = options_.present && options_.direct;
    if (!direct) impl_->EnsureTarget(w, h);
    impl_->drawTarget = direct ? 0 : impl_->fbo;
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
    if (cam) {
        impl_->RenderScene(cam, w, h, counters_, options_);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, impl_->drawTarget);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (options_.drawUi) {
        float ratio = window_->width() > 0 ? ds.x / float(window_->width()) : 1.0f;
        impl_->RenderUi(w, h, ratio, counters_);
    }
    counters_.drawCalls = impl_->drawCalls;
    if (options_.present && !direct) impl_->Present(w, h);
    auto cpuEnd = Clock::now();
    double cpuUsed = ThreadCpuSeconds() - frameStartCpu_;
    if (options_.present) window_->Swap();
    else glFlush();
    auto end = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<float, std::milli>(d).count(); };
    times_.Add(float(cpuUsed * 1000.0), ms(cpuEnd - frameStart_), ms(end - lastPresent_));
    lastPresent_ = end;
    frameStart_ = end;
    frameStartCpu_ = ThreadCpuSeconds();
    if (++impl_->frame % 120 == 0) impl_->Sweep();
    static int errorsLogged = 0;
    if (GLenum e = glGetError(); e != GL_NO_ERROR && errorsLogged < 5) {
        ++errorsLogged;
        LogWarning("OpenGL error 0x{:x} in frame {}", unsigned(e), impl_->frame);
    }
}

std::vector<uint8_t> Renderer::ReadPixels(int& width, int& height) const {
    width = impl_->drawnW;
    height = impl_->drawnH;
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
    if (px.empty()) return px;
    // A frame drawn into the window was shown: it is the front buffer now.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->drawTarget);
    glReadBuffer(impl_->drawTarget ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> flipped(px.size());
    for (int y = 0; y < height; ++y) std::memcpy(&flipped[size_t(y) * row], &px[size_t(height - 1 - y) * row], row);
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
