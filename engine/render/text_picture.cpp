/*
 * Turns a line of text into a picture on the CPU, sampling a font's distance-field glyphs pixel by
 * pixel. PaintText only records what to paint; Fill does the work when the texture is first
 * needed, with a font chosen by SignFont. That font is the shared atlas if the painting thread is
 * the one that shared it, and otherwise a private one loaded on demand. The shared pointer and its
 * thread are guarded by one mutex.
 */
#include "engine/render/text_picture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/font.h"

namespace engine {

namespace {

// atlas is borrowed, not owned: its owner has to unshare it before destroying it, or the pointer
// dangles.
struct Shared {
    std::mutex mutex;
    FontAtlas* atlas = nullptr;
    std::thread::id thread;
};
Shared& SharedFont() {
    static Shared shared;
    return shared;
}

FontAtlas* SignFont() {
    {
        Shared& shared = SharedFont();
        std::lock_guard lock(shared.mutex);
        // Another thread would race the owner's own layouts.
        if (shared.atlas && shared.thread == std::this_thread::get_id()) return shared.atlas->loaded() ? shared.atlas : nullptr;
    }
    static FontAtlas atlas;
    // Runs once, so a failed load is remembered and the warning is logged a single time.
    static const bool ok = [] {
        if (atlas.Load()) return true;
        LogWarning("PaintText: no system font, signs stay blank");
        return false;
    }();
    return ok ? &atlas : nullptr;
}

void Fill(Texture& tex, const std::string& text, Color ink, Color paper, FontStyle style) {
    const int width = tex.width, height = tex.height;
    // Paper goes down first, so the early return below leaves a finished blank picture.
    tex.pixels = Texture::Create(width, height, paper)->pixels;
    FontAtlas* font = text.empty() ? nullptr : SignFont();
    if (!font) return;

    // Largest size at which the line fits with a margin all round.
    TextStyle ts;
    ts.fontStyle = style;
    ts.alignment = TextAnchor::MiddleCenter;
    ts.wrap = false;
    ts.fontSize = float(height) * 0.62f;
    const Vec2 box(float(width) * 0.92f, float(height) * 0.9f);
    TextLayout layout = font->Layout(text, ts, box);
    // Line width grows about in step with font size, so one correction is enough: a line twice as
    // wide as the box is laid out again at half the size.
    if (layout.size.x > box.x) {
        ts.fontSize *= box.x / layout.size.x;
        layout = font->Layout(text, ts, box);
    }
    const std::vector<uint8_t>& sdf = font->pixels();
    const int n = FontAtlas::kAtlasSize;
    // One atlas step of distance field in picture pixels: the field spans kPadding base pixels.
    const float perLevel = (float(FontAtlas::kPadding) / 128.0f) * (ts.fontSize / FontAtlas::kBasePixels);
    const Vec2 offset((float(width) - box.x) * 0.5f, (float(height) - box.y) * 0.5f);
    for (const GlyphQuad& q : layout.quads) {
        // Glyph boxes are cut to the picture, so an overhanging glyph cannot write outside the
        // pixels.
        const int x0 = std::max(0, int(std::floor(q.pos.x + offset.x)));
        const int x1 = std::min(width, int(std::ceil(q.pos.x + q.pos.width + offset.x)));
        const int y0 = std::max(0, int(std::floor(q.pos.y + offset.y)));
        const int y1 = std::min(height, int(std::ceil(q.pos.y + q.pos.height + offset.y)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float fu = (float(x) + 0.5f - offset.x - q.pos.x) / q.pos.width;
                const float fv = (float(y) + 0.5f - offset.y - q.pos.y) / q.pos.height;
                const float u = q.uv.x + fu * q.uv.width, v = q.uv.y + fv * q.uv.height;  // atlas rows, top first
                const int ax = std::clamp(int(u * float(n)), 0, n - 1);
                const int ay = std::clamp(int(v * float(n)), 0, n - 1);
                // 128 is the glyph outline: there level is 0 and cover 0.5, rising inwards and
                // falling outwards.
                const float level = float(sdf[size_t(ay) * size_t(n) + size_t(ax)]) - 128.0f;
                const float cover = std::clamp(0.5f + level * perLevel, 0.0f, 1.0f);
                if (cover <= 0) continue;
                // Layout y points up while pixel rows start at the top, hence height - 1 - y.
                uint8_t* px = &tex.pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
                const Color c = Lerp(paper, ink, cover);
                px[0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255.0f));
                px[1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255.0f));
                px[2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255.0f));
                px[3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255.0f));
            }
    }
}

}  // namespace

void ShareFontWithPictures(FontAtlas* atlas) {
    Shared& shared = SharedFont();
    std::lock_guard lock(shared.mutex);
    shared.atlas = atlas;
    // Records the caller as owner, so this has to be called on the thread that uses the atlas.
    shared.thread = std::this_thread::get_id();
}

void UnshareFontWithPictures(FontAtlas* atlas) {
    Shared& shared = SharedFont();
    std::lock_guard lock(shared.mutex);
    if (shared.atlas == atlas) shared.atlas = nullptr;
}

// The lambda copies its arguments, since it runs after the caller's string may be gone.
std::shared_ptr<Texture> PaintText(const std::string& text, int width, int height, Color ink, Color paper,
                                   FontStyle style) {
    // Painted when first drawn: a run without a window never loads the font for its signs.
    return Texture::Later(width, height, [=](Texture& tex) { Fill(tex, text, ink, paper, style); });
}

}  // namespace engine
