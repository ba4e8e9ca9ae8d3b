#pragma once
// The renderer's OpenGL state (internal to engine/render).
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/components.h"
#include "engine/render/font.h"
#include "engine/render/gl_util.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite_atlas.h"

namespace engine {

struct Renderer::Impl {
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        GLuint vao = 0, vbo = 0, ibo = 0;
        uint64_t version = 0;
        struct Sub {
            GLsizei count = 0;
            size_t offset = 0;  // bytes into the index buffer
        };
        std::vector<Sub> subs;
        bool valid = false;
    };
    struct GpuTexture {
        std::weak_ptr<Texture> source;
        GLuint id = 0;
        uint64_t version = 0;
        int width = 0, height = 0;
    };
    struct Item {
        const Material* material;
        GpuMesh* mesh;
        int sub;
        bool receive;
        float distance;  // along the view; for opaque items max(distance, radius), so big ones go last
        Mat4 model;
        uint32_t lights = 0;  // bit i: local light i can reach the item's bounds
    };
    struct Run {
        const Material* material;
        GpuMesh* mesh;
        int sub;
        bool receive;
        size_t first, count;  // instance matrices
        float nearest;        // smallest item distance, for front-to-back order
        uint32_t lights;      // the items' local lights (merged items share them)
    };
    struct UiVertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
        float mode;  // 0 picture, 1 text
    };
    struct CachedText {
        std::string text;
        TextStyle style;
        Vec2 size{0, 0};
        uint64_t generation = 0;
        int lastFrame = 0;
        TextLayout layout;
    };
    struct UiBatch {
        GLuint tex;
        GLint first;
        GLsizei count;
        bool text;  // glyphs (the text program), else pictures
    };
    struct ParticleVertex {
        float x, y, z, u, v;
        uint8_t r, g, b, a;
    };

    // An off-screen picture with a depth buffer.
    struct Target {
        GLuint fbo = 0, color = 0, depth = 0;
        int w = 0, h = 0;
        void Ensure(int width, int height);
        void Release();
    };

    ~Impl();
    bool Init(std::string& error, const RendererOptions& options);
    void RenderScene(Camera* camera, int w, int h, RenderCounters& counters, const RendererOptions& options);
    void RenderUi(int w, int h, float pixelRatio, RenderCounters& counters);
    void Present(int w, int h);
    void Sweep();

    GpuMesh* MeshFor(const MeshPtr& mesh);
    GLuint TextureFor(const std::shared_ptr<Texture>& tex, bool mipmaps = true);
    void UploadFontAtlas();
    // Consecutive items with the same key become one instanced draw; appends their matrices.
    void BuildRuns(const std::vector<Item>& items, bool merge, bool byMaterial, std::vector<Run>& out);
    void DrawRun(const Run& run);
    void DrawParticles(Camera* camera, const Mat4& viewProj, RenderCounters& counters);

    // One more warm-up draw (warm_up.cpp); false once every kind has been drawn.
    bool WarmUpStep(GLuint sceneFbo, GLuint frameFbo);

    // Where the casters drawn into the sun's map can darken a receiver: each caster's box seen
    // from the sun, as a rectangle across the map and its nearest depth (shadow_draw.cpp).
    struct ShadowReach {
        struct Box {
            Vec3 min, max;  // in the sun's clip space
        };
        Mat4 lightVP{1.0f};
        float margin = 0;  // clip-space slack for the filter's taps and the normal offset
        std::vector<Box> casters;
        Box FromSun(const Bounds& b) const;
        void AddCaster(const Bounds& b) { casters.push_back(FromSun(b)); }
        // False only when no caster's shadow can fall on any pixel of the bounds.
        bool CanShade(const Bounds& receiver) const;
    };

    // Sun shadows (shadow_draw.cpp). The matrix covers a square of 2 * radius metres.
    bool InitShadowMap(int requestedSize, std::string& error);
    Mat4 SunShadowMatrix(const Vec3& toSun, const Vec3& camPos, const Vec3& camFwd, float& radius) const;
    void DrawShadowPass(const Mat4& lightVP, const std::vector<Run>& runs);

    // UI helpers (ui_draw.cpp).
    void UiFlush();
    void UiQuad(const Vec2 corners[4], const Vec2 uv[4], const Color& c, float mode);
    void UiTri(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& ua, const Vec2& ub, const Vec2& uc,
               const Color& col, float mode);
    void UiSetTexture(GLuint tex);
    const TextLayout& LayoutFor(const Text& text, const TextStyle& style, Vec2 size);

    // The lit program's variants: bit 0 looks up the sun's shadow map, bit 1 adds local lights;
    // the last one, kUnlit, draws unlit materials.
    static constexpr int kLitVariants = 5, kUnlit = 4;
    static int LitVariant(bool shadowed, bool lights) { return (shadowed ? 1 : 0) | (lights ? 2 : 0); }
    gl::Program lit[kLitVariants];
    gl::Program depth, particle;
    gl::Program ui[2];  // pictures; text (TEXT)
    gl::Program sky[2];  // the gradient; a picture (SKY_PICTURE)
    GLuint emptyVao = 0, instanceVbo = 0;
    Target frameTarget;   // the whole frame, when it is kept rather than shown
    Target scaledTarget;  // the 3D view below full size, stretched onto the frame
    GLuint drawTarget = 0;   // this frame's framebuffer: the window's own (0) or frameTarget
    int drawnW = 0, drawnH = 0;  // the last frame's size, wherever it went
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    GLuint whiteTex = 0, fontTex = 0;
    uint64_t fontVersion = 0;
    GLuint particleVao = 0, particleVbo = 0;
    GLuint uiVao = 0, uiVbo = 0;

    std::unordered_map<uint64_t, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_set<uint64_t> reportedMeshes;
    std::unordered_set<std::string> reportedSprites;
    std::vector<Mat4> instanceData;
    size_t instanceCapacity = 0;
    std::vector<ParticleVertex> particleVerts;
    std::vector<UiVertex> uiVerts;
    std::vector<UiBatch> uiBatches;
    std::unordered_map<const Text*, CachedText> textCache;
    GLuint uiTexture = 0;
    int uiScreenW = 0, uiScreenH = 0;
    int drawCalls = 0;
    int frame = 0;
    bool warming = true;
    int warmUpNext = 0;
    MeshPtr warmMesh;

    Material defaultMaterial{"Default", Color(0.8f, 0.8f, 0.8f, 1)};
    Material defaultSky;
    FontAtlas font;
    std::shared_ptr<Texture> atlasTexture;  // the built-in sprite atlas
};

}  // namespace engine
