// Drawing particles: camera-facing quads of every live system, far systems first, in one buffer
// split by blend mode.
#include <algorithm>
#include <cmath>

#include "engine/render/renderer_impl.h"

namespace engine {

// Builds two triangles per visible particle on the CPU, records a vertex range per system, then
// uploads the buffer once and draws the ranges in order. Depth means distance along the camera's
// forward axis. When nothing is visible it returns before touching any GL state.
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
    // Whole systems are ordered by their own position, so particles of two overlapping systems are
    // not interleaved.
    std::sort(systems.begin(), systems.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    const SpriteAtlas& atlas = SpriteAtlas::Builtin();
    const float aw = float(atlasTexture->width), ah = float(atlasTexture->height);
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
        // Atlas rows count from the top but v from the bottom, hence the subtraction from `ah`. A
        // sprite at y 0, 64 high in a 256 atlas, spans v from 192.5/256 to 255.5/256.
        Vec2 uv1((float(sp->x + sp->width) - 0.5f) / aw, (ah - float(sp->y) - 0.5f) / ah);
        const auto& ps_ = ps->particles();
        const Mat4 world = ps->worldSpace ? Mat4(1.0f) : ps->transform().LocalToWorldMatrix();
        order.clear();
        for (size_t i = 0; i < ps_.size(); ++i) {
            Vec3 p = ps->worldSpace ? ps_[i].position : Vec3(world * Vec4(ps_[i].position, 1.0f));
            order.emplace_back(glm::dot(p - camPos, fwd), i);
        }
        // Alpha blending depends on order, so far particles go first; additive sums come out the
        // same in any order and skip the sort.
        if (ps->blend == ParticleBlend::Alpha)
            std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        GLint first = GLint(particleVerts.size());
        for (auto& [depthAlong, i] : order) {
            if (depthAlong < 0) continue;  // behind the camera
            const auto& p = ps_[i];
            float t = Clamp01(p.age / p.lifetime);
            float size = p.size * Lerp(1.0f, ps->endSizeMultiplier, t) * 0.5f;
            // The last factor is a quick fade-in: 0.2 at birth, full once t reaches 0.064.
            float alpha = p.color.a * Lerp(1.0f, ps->endAlpha, t) * Clamp01(t * 12.5f + 0.2f);
            if (size <= 0 || alpha <= 0.002f) continue;
            // Only the centre goes through the system's matrix, so its scale spreads the particles
            // out without enlarging them.
            Vec3 c = ps->worldSpace ? p.position : Vec3(world * Vec4(p.position, 1.0f));
            float ca = std::cos(p.rotation * kDeg2Rad), sa = std::sin(p.rotation * kDeg2Rad);
            // Turns the quad within the camera's plane, so it keeps facing the viewer. At 90
            // degrees rx points along up and ry along -right.
            Vec3 rx = (right * ca + up * sa) * size, ry = (up * ca - right * sa) * size;
            uint8_t r = gl::Byte(p.color.r), g = gl::Byte(p.color.g), b = gl::Byte(p.color.b), a = gl::Byte(alpha);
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
        // Six vertices per particle. A system whose particles were all skipped adds no batch.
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
    // Start, inverse range and on/off flag. Fog from 50 to 250 gives 0.005; the minimum range
    // avoids dividing by zero when both distances are equal.
    particle.Set("uFog", Vec4(RenderSettings::fogStartDistance,
                              1.0f / std::max(1e-3f, RenderSettings::fogEndDistance - RenderSettings::fogStartDistance),
                              RenderSettings::fog ? 1.0f : 0.0f, 0.0f));
    particle.Set("uFogColor", gl::Rgb(RenderSettings::fogColor));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(atlasTexture));
    glEnable(GL_BLEND);
    // Without depth writes, a near quad's transparent corners cannot hide particles drawn later.
    // These states stay set on return.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    for (const Batch& b : batches) {
        // Additive leaves the target's alpha untouched, while alpha blending accumulates coverage
        // in it.
        if (b.blend == ParticleBlend::Additive) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
        ++drawCalls;
    }
}

}  // namespace engine
