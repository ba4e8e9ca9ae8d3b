// Sun shadows: one square depth map following the camera, drawn from the sun before the main pass.
#include <algorithm>
#include <cmath>

#include "engine/render/renderer_impl.h"

namespace engine {

bool Renderer::Impl::InitShadowMap(int requestedSize, std::string& error) {
    int size = requestedSize;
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
    // 16 bits are ample: a step is under 1 cm over the sun's 500 m, far below the compare bias, and
    // the map takes half the memory (2 MB at 1024) and half the bandwidth of a 24-bit one.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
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
    return true;
}

Mat4 Renderer::Impl::SunShadowMatrix(const Vec3& toSun, const Vec3& camPos, const Vec3& camFwd, float& shadowRadius) const {
    // Centred ahead of the camera, snapped to whole texels against shimmer.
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
    return lp * lv;
}

Renderer::Impl::ShadowReach::Box Renderer::Impl::ShadowReach::FromSun(const Bounds& b) const {
    // The sun's projection is affine, so a box maps to a box around the mapped centre.
    const Vec3 c = Vec3(lightVP * Vec4(b.center, 1.0f));
    const glm::mat3 m = glm::transpose(glm::mat3(lightVP));
    const Vec3 e(glm::dot(glm::abs(m[0]), b.extents), glm::dot(glm::abs(m[1]), b.extents), glm::dot(glm::abs(m[2]), b.extents));
    return {c - e, c + e};
}

bool Renderer::Impl::ShadowReach::CanShade(const Bounds& receiver) const {
    const Box r = FromSun(receiver);
    for (const Box& c : casters)
        if (c.min.x < r.max.x + margin && c.max.x > r.min.x - margin && c.min.y < r.max.y + margin &&
            c.max.y > r.min.y - margin && c.min.z < r.max.z + margin)
            return true;
    return false;
}

void Renderer::Impl::DrawShadowPass(const Mat4& lightVP, const std::vector<Run>& runs) {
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
    for (const Run& r : runs) {
        if (r.material->doubleSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        DrawRun(r);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace engine
