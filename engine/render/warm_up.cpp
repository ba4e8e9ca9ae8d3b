// Shader warm-up: software OpenGL compiles a program's machine code for each set of states it is
// drawn with, at the first draw, which shows as a stalled frame. One tiny draw per frame with
// each set the passes use, made while the splash shows, moves those compiles off the screens
// that follow. Each draw lands before the frame's clear, so nothing of it is seen.
#include "engine/render/renderer_impl.h"

namespace engine {

namespace {

// One triangle over the lower-left pixel, in every vertex layout the passes use.
const Vec3 kTri[3] = {{-1, -1, 0.5f}, {-0.99f, -1, 0.5f}, {-1, -0.99f, 0.5f}};

}  // namespace

bool Renderer::Impl::WarmUpStep(GLuint sceneFbo, GLuint frameFbo) {
    enum Blend { Opaque, Alpha, Additive };
    auto blend = [](Blend b) {
        if (b == Opaque) {
            glDisable(GL_BLEND);
            return;
        }
        glEnable(GL_BLEND);
        if (b == Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    auto bindTextures = [](GLuint unit0, GLuint unit1) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, unit1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, unit0);
    };
    auto scene = [&](bool depthWrite, GLenum depthFunc) {
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(depthFunc);
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    };
    auto lit3d = [&](int variant, GLuint tex, Blend b) {
        if (!warmMesh) {
            warmMesh = std::make_shared<Mesh>();
            warmMesh->SetVertices({kTri[0], kTri[1], kTri[2]});
            warmMesh->SetTriangles({0, 1, 2});
        }
        GpuMesh* gm = MeshFor(warmMesh);
        if (!gm) return;
        const Mat4 identity(1.0f);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(Mat4), &identity, GL_STREAM_DRAW);
        instanceCapacity = sizeof(Mat4);
        scene(b == Opaque, GL_LESS);
        blend(b);
        gl::Program& p = lit[variant];
        p.Use();
        p.Set("uViewProj", identity);
        p.Set("uTex", 0);
        p.Set("uShadowMap", 1);
        bindTextures(tex, shadowTex);
        Run r{&defaultMaterial, gm, 0, true, 0, 1, 0, 0};
        DrawRun(r);
    };
    auto particles = [&](Blend b) {
        std::vector<ParticleVertex> v;
        for (const Vec3& p : kTri) v.push_back({p.x, p.y, p.z, 0, 0, 255, 255, 255, 255});
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(ParticleVertex)), v.data(), GL_STREAM_DRAW);
        scene(false, GL_LESS);
        blend(b);
        particle.Use();
        particle.Set("uViewProj", Mat4(1.0f));
        particle.Set("uTex", 0);
        glBindTexture(GL_TEXTURE_2D, TextureFor(atlasTexture));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    auto picture = [&](GLuint tex, int text) {
        std::vector<UiVertex> v;
        for (const Vec3& p : kTri) v.push_back({(p.x + 1) * 0.5f, (p.y + 1) * 0.5f, 0, 0, 255, 255, 255, 255, float(text)});
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
        glDisable(GL_DEPTH_TEST);
        blend(Alpha);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(UiVertex)), v.data(), GL_STREAM_DRAW);
        ui[text].Use();
        ui[text].Set("uScreen", Vec2(1, 1));
        ui[text].Set("uTex", 0);
        ui[text].Set("uFont", 1);
        bindTextures(tex, fontTex);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };

    glDisable(GL_CULL_FACE);
    const GLuint atlas = TextureFor(atlasTexture);
    // Every lit variant with each texture kind and blend the scene draws it with.
    constexpr int kLitKinds = 4, kLitSteps = kLitVariants * kLitKinds;
    const int step = warmUpNext++;
    if (step == 0) {
        picture(whiteTex, 0);
    } else if (step <= kLitSteps) {
        const int variant = (step - 1) / kLitKinds;
        switch ((step - 1) % kLitKinds) {
        case 0: lit3d(variant, whiteTex, Opaque); break;
        case 1: lit3d(variant, atlas, Opaque); break;
        case 2: lit3d(variant, whiteTex, Alpha); break;
        default: lit3d(variant, whiteTex, Additive); break;
        }
    } else {
        switch (step - kLitSteps) {
        case 1:
        case 2:
            scene(false, GL_LEQUAL);
            blend(Opaque);
            sky[step - kLitSteps - 1].Use();
            sky[step - kLitSteps - 1].Set("uTex", 0);
            glBindTexture(GL_TEXTURE_2D, whiteTex);
            glBindVertexArray(emptyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            break;
        case 3: particles(Alpha); break;
        case 4: particles(Additive); break;
        case 5: {
            // The sun's depth pass, into its own map (cleared before each real pass).
            GpuMesh* gm = warmMesh ? MeshFor(warmMesh) : nullptr;
            if (gm) DrawShadowPass(Mat4(1.0f), {Run{&defaultMaterial, gm, 0, false, 0, 1, 0, 0}});
            break;
        }
        case 6: picture(whiteTex, 1); break;
        default: return false;
        }
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    return true;
}

}  // namespace engine
