/*
 * Turns signed distances to shapes into soft-edged coverage, blends colours by it, and registers
 * painted pictures with the sprite library.
 */
#include "content/scenes/pictures.h"

#include <algorithm>
#include <cmath>

namespace content::pictures {

// An edge through the pixel's centre, distance 0, gives 0.5; half a pixel inside gives 1, half
// outside 0.
float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }
float RoundRect(engine::Vec2 p, engine::Vec2 half, float r) {
    engine::Vec2 q = glm::abs(p) - half + r;
    return glm::length(glm::max(q, engine::Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float Segment(engine::Vec2 p, engine::Vec2 a, engine::Vec2 b) {
    engine::Vec2 pa = p - a, ba = b - a;
    // a and b must differ: their squared distance is the divisor.
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h);
}
engine::Color Over(engine::Color under, engine::Color c, float a) {
    a *= c.a;
    // Colours are not premultiplied, so mix divides by out: opaque white at coverage 0.5 over
    // clear stays white, with alpha 0.5.
    const float out = a + under.a * (1 - a);
    if (out <= 0) return engine::Color::Clear();
    auto mix = [&](float u, float v) { return (v * a + u * under.a * (1 - a)) / out; };
    return engine::Color{mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b), out};
}

void Register(const std::string& name, int w, int h, std::function<engine::Color(engine::Vec2)> paint) {
    const engine::Vec2 centre{float(w) * 0.5f, float(h) * 0.5f};
    engine::SpriteLibrary::Register(
        name, engine::Texture::PaintLater(w, h, [paint = std::move(paint), centre](engine::Vec2 p) { return paint(p - centre); }));
}

}  // namespace content::pictures
