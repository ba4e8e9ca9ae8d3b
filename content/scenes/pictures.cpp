#include "content/scenes/pictures.h"

#include <algorithm>
#include <cmath>

namespace content::pictures {

float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }
float RoundRect(engine::Vec2 p, engine::Vec2 half, float r) {
    engine::Vec2 q = glm::abs(p) - half + r;
    return glm::length(glm::max(q, engine::Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float Segment(engine::Vec2 p, engine::Vec2 a, engine::Vec2 b) {
    engine::Vec2 pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h);
}
engine::Color Over(engine::Color under, engine::Color c, float a) {
    a *= c.a;
    const float out = a + under.a * (1 - a);
    if (out <= 0) return engine::Color::Clear();
    auto mix = [&](float u, float v) { return (v * a + u * under.a * (1 - a)) / out; };
    return engine::Color{mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b), out};
}

void Register(const std::string& name, int w, int h, const std::function<engine::Color(engine::Vec2)>& paint) {
    auto tex = engine::Texture::Create(w, h, engine::Color::Clear());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            engine::Color c = paint({x + 0.5f - w * 0.5f, y + 0.5f - h * 0.5f});
            uint8_t* px = &tex->pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            px[0] = uint8_t(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            px[1] = uint8_t(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            px[2] = uint8_t(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            px[3] = uint8_t(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    tex->version++;
    engine::SpriteLibrary::Register(name, tex);
}


}  // namespace content::pictures
