// Drawing the interface: every canvas over the 3D view, images (plain, nine-sliced, filled),
// raw pictures and texts, in one vertex stream split only where the picture changes.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/renderer_impl.h"

namespace engine {

namespace {

// A zero border means the picture is not sliced, and a zero size means it has no proportions to
// preserve. Only pictures from the built-in atlas get a border here.
struct SpriteRef {
    GLuint tex = 0;
    Vec2 uv0{0, 0}, uv1{1, 1};  // lower-left and upper-right
    Vec4 border{0, 0, 0, 0};    // left, bottom, right, top, in sprite pixels
    Vec2 size{0, 0};
};

// Maps the rectangle's own 0..1 square onto its four corners on screen.
struct RectMap {
    Vec2 origin, ex, ey;
    Vec2 operator()(float u, float v) const { return origin + ex * u + ey * v; }
};

constexpr float kPi = 3.14159265358979f;

}  // namespace

// Makes tex the picture for the triangles that follow. A batch that has no vertices yet is
// retargeted instead of being left behind empty.
void Renderer::Impl::UiSetTexture(GLuint tex) {
    if (!uiBatches.empty() && uiBatches.back().tex == tex) return;
    if (!uiBatches.empty() && uiBatches.back().count == 0) {
        uiBatches.back().tex = tex;
        return;
    }
    // A new batch starts at the current end of the vertex stream. It inherits the text flag only
    // provisionally; UiTri corrects it when the first triangle arrives.
    uiBatches.push_back({tex, GLint(uiVerts.size()), 0, !uiBatches.empty() && uiBatches.back().text});
}

// Needs an existing batch, because it reads uiBatches.back(): callers go through UiSetTexture
// first. All three corners get the same colour.
void Renderer::Impl::UiTri(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& ua, const Vec2& ub, const Vec2& uc,
                           const Color& col, float mode) {
    // Text and pictures go in runs of their own: a software rasterizer would run both shaders'
    // work for every pixel if one program chose per vertex.
    const bool text = mode > 0.5f;
    // The new batch keeps the picture texture. So when a picture follows a text with the same
    // texture, UiSetTexture changes nothing and the split happens here.
    if (uiBatches.back().text != text) {
        if (uiBatches.back().count == 0) uiBatches.back().text = text;
        else uiBatches.push_back({uiBatches.back().tex, GLint(uiVerts.size()), 0, text});
    }
    uint8_t r = uint8_t(std::lround(Clamp01(col.r) * 255)), g = uint8_t(std::lround(Clamp01(col.g) * 255));
    uint8_t bl = uint8_t(std::lround(Clamp01(col.b) * 255)), al = uint8_t(std::lround(Clamp01(col.a) * 255));
    uiVerts.push_back({a.x, a.y, ua.x, ua.y, r, g, bl, al, mode});
    uiVerts.push_back({b.x, b.y, ub.x, ub.y, r, g, bl, al, mode});
    uiVerts.push_back({c.x, c.y, uc.x, uc.y, r, g, bl, al, mode});
    // count is in vertices. As vertices are only appended, each batch is one unbroken range that a
    // single draw call can cover.
    uiBatches.back().count += 3;
}

// Corners go round the outline, with uv in the same order; the two triangles share the diagonal
// from 0 to 2.
void Renderer::Impl::UiQuad(const Vec2 p[4], const Vec2 uv[4], const Color& c, float mode) {
    UiTri(p[0], p[1], p[2], uv[0], uv[1], uv[2], c, mode);
    UiTri(p[0], p[2], p[3], uv[0], uv[2], uv[3], c, mode);
}

// The key is the Text's address, but its contents are compared as well, so a new Text at a reused
// address does not get an outdated layout. The returned reference points into the cache.
const TextLayout& Renderer::Impl::LayoutFor(const Text& text, const TextStyle& style, Vec2 size) {
    // Texts rarely change between frames; lay each out again only when something it shows did.
    CachedText& c = textCache[&text];
    c.lastFrame = frame;
    // Anything that affects layout has to be compared here, or a change to it would keep the old
    // glyphs. Colour is left out because it goes into the vertices, so fading a text costs no new
    // layout.
    bool same = c.generation == font.generation() && c.size == size && c.text == text.text &&
                c.style.fontSize == style.fontSize && c.style.fontStyle == style.fontStyle &&
                c.style.alignment == style.alignment && c.style.lineSpacing == style.lineSpacing &&
                c.style.wrap == style.wrap;
    if (!same) {
        c.layout = font.Layout(text.text, style, size);
        c.text = text.text;
        c.style = style;
        c.size = size;
        // Read after Layout, so if laying out moves the generation on, the entry holds the newer
        // value.
        c.generation = font.generation();
    }
    return c.layout;
}

void Renderer::Impl::UiFlush() {
    // A batch can exist without vertices, since UiSetTexture adds one before anything is drawn; it
    // is dropped here.
    if (uiVerts.empty()) {
        uiBatches.clear();
        return;
    }
    UploadFontAtlas();  // glyphs met while laying out this frame's texts
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uiVerts.size() * sizeof(UiVertex)), uiVerts.data(), GL_STREAM_DRAW);
    // Uniforms belong to a program, so both the picture and the text program need them set.
    for (gl::Program& p : ui) {
        p.Use();
        p.Set("uScreen", Vec2(float(uiScreenW), float(uiScreenH)));
        p.Set("uTex", 0);
        p.Set("uFont", 1);
    }
    // The font stays on unit 1 for the whole loop. Unit 0 is made active again afterwards, so the
    // binds per batch replace only the picture.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, fontTex);
    glActiveTexture(GL_TEXTURE0);
    // -1 matches neither program, so the first batch drawn always selects its own.
    int current = -1;
    for (const UiBatch& b : uiBatches) {
        if (b.count == 0) continue;
        if (int(b.text) != current) ui[int(b.text)].Use(), current = int(b.text);
        glBindTexture(GL_TEXTURE_2D, b.tex);
        glDrawArrays(GL_TRIANGLES, b.first, b.count);
        ++drawCalls;
    }
    uiBatches.clear();
    uiVerts.clear();
    glBindVertexArray(0);
}

void Renderer::Impl::RenderUi(int w, int h, float pixelRatio, RenderCounters& counters) {
    std::vector<Canvas*> canvases = Canvas::InDrawOrder();
    if (canvases.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, drawTarget);
    glViewport(0, 0, w, h);
    // Canvases, objects and components are drawn back to front in list order, so later ones cover
    // earlier ones without a depth test.
    glDisable(GL_DEPTH_TEST);
    // Clockwise and counter-clockwise radial fills wind their triangles in opposite directions;
    // with culling on, one of them would vanish.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that the target's coverage adds up: 0.5 over 0.5 gives 0.5 +
    // 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    uiScreenW = w;
    uiScreenH = h;
    uiVerts.clear();
    uiBatches.clear();

    const SpriteAtlas& atlas = SpriteAtlas::Builtin();
    const GLuint atlasTex = TextureFor(atlasTexture);
    const float aw = float(atlasTexture->width), ah = float(atlasTexture->height);
    // Atlas rows count from the top and v from the bottom, hence the flip. In an atlas 1024 high,
    // a picture at y 4 with height 256 gets v from 764/1024 to 1020/1024.
    auto atlasRef = [&](const AtlasSprite& s) {
        SpriteRef r;
        r.tex = atlasTex;
        r.uv0 = {float(s.x) / aw, (ah - float(s.y + s.height)) / ah};
        r.uv1 = {float(s.x + s.width) / aw, (ah - float(s.y)) / ah};
        r.border = s.border;
        r.size = {float(s.width), float(s.height)};
        return r;
    };
    // Both uv corners sit on the middle of the white picture, so filtering cannot pull in its
    // surroundings. The result of Find is dereferenced unchecked: the table in sprite_atlas.cpp
    // has to keep an entry of this name.
    const SpriteRef white = [&] {
        SpriteRef r = atlasRef(*atlas.Find("White"));
        Vec2 c = (r.uv0 + r.uv1) * 0.5f;
        r.uv0 = r.uv1 = c;
        r.border = {};
        r.size = {};
        return r;
    }();
    // The sprite's own texture comes first, then the built-in atlas, then the library, so a
    // built-in name hides a library picture of the same name. An empty name means a plain
    // rectangle and is not reported.
    auto resolve = [&](const Sprite& s) -> SpriteRef {
        if (s.texture) {
            SpriteRef r;
            r.tex = TextureFor(s.texture);
            float tw = float(std::max(1, s.texture->width)), th = float(std::max(1, s.texture->height));
            // A rect without area stands for the whole texture. A rect of 32 by 32 at the origin
            // of a 64 by 64 texture gives uv 0 to 0.5.
            Rect rc = s.rect.width > 0 && s.rect.height > 0 ? s.rect : Rect{0, 0, tw, th};
            r.uv0 = {rc.x / tw, rc.y / th};
            r.uv1 = {(rc.x + rc.width) / tw, (rc.y + rc.height) / th};
            r.size = {rc.width, rc.height};
            return r;
        }
        if (s.name.empty()) return white;
        if (const AtlasSprite* a = atlas.Find(s.name)) return atlasRef(*a);
        if (auto tex = SpriteLibrary::Find(s.name)) {
            SpriteRef r;
            r.tex = TextureFor(tex);
            r.size = {float(tex->width), float(tex->height)};
            return r;
        }
        // insert reports true only for a new name, so each unknown sprite is logged once and not
        // every frame.
        if (reportedSprites.insert(s.name).second) LogWarning("sprite '{}' is unknown; drawn as a plain rectangle", s.name);
        return white;
    };

    for (Canvas* canvas : canvases) {
        const float scale = canvas->scaleFactor() * pixelRatio;  // canvas units to frame pixels
        for (GameObject* obj : canvas->DrawList()) {
            RectTransform* rt = obj->GetComponent<RectTransform>();
            if (!rt) continue;
            const Rect local = rt->rect();
            // Written as a negated comparison so that NaN is rejected too. Later divisions by
            // local.width and local.height rely on this check.
            if (!(local.width > 0) || !(local.height > 0)) continue;
            const auto corners = rt->GetCanvasCorners();  // lower-left, upper-left, upper-right, lower-right
            // Built from three corners rather than a position and size, so a rotated rectangle is
            // mapped correctly as well.
            RectMap map{corners[0] * scale, (corners[3] - corners[0]) * scale, (corners[1] - corners[0]) * scale};
            for (const auto& comp : obj->components()) {
                if (comp->destroyed() || !comp->enabled()) continue;
                if (auto* img = As<Image>(comp.get())) {
                    Color col = img->drawColor();
                    if (col.a <= 0) continue;
                    SpriteRef sp = resolve(img->activeSprite());
                    UiSetTexture(sp.tex);
                    // The part of the rectangle the picture covers (preserveAspect letterboxes it).
                    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
                    if (img->preserveAspect && sp.size.x > 0 && sp.size.y > 0) {
                        // Compares the shapes of rectangle and sprite and narrows the longer
                        // direction around the middle. A square sprite in a 200 by 100 rectangle
                        // has ra 2 and sa 1, so f is 0.5 and the picture covers u 0.25 to 0.75.
                        float ra = local.width / local.height, sa = sp.size.x / sp.size.y;
                        if (ra > sa) {
                            float f = sa / ra;
                            u0 = 0.5f - f * 0.5f, u1 = 0.5f + f * 0.5f;
                        } else {
                            float f = ra / sa;
                            v0 = 0.5f - f * 0.5f, v1 = 0.5f + f * 0.5f;
                        }
                    }
                    auto uvAt = [&](float fu, float fv) {  // fu, fv: 0..1 across the picture
                        return Vec2(sp.uv0.x + (sp.uv1.x - sp.uv0.x) * fu, sp.uv0.y + (sp.uv1.y - sp.uv0.y) * fv);
                    };
                    // a and b are positions in the rectangle, s and t positions across the
                    // picture, all as fractions with the lower-left corner first.
                    auto quad = [&](float a0, float b0, float a1, float b1, float s0, float t0, float s1, float t1) {
                        Vec2 p[4] = {map(a0, b0), map(a1, b0), map(a1, b1), map(a0, b1)};
                        Vec2 uv[4] = {uvAt(s0, t0), uvAt(s1, t0), uvAt(s1, t1), uvAt(s0, t1)};
                        UiQuad(p, uv, col, 0);
                        ++counters.uiQuads;
                    };
                    if (img->type == Image::Type::Simple) {
                        const Vec4 b = sp.border;
                        if (b.x + b.y + b.z + b.w > 0) {
                            // Nine-slice: corners keep their size in canvas units (one sprite pixel each).
                            float rw = local.width * (u1 - u0), rh = local.height * (v1 - v0);
                            // When the borders do not fit, both axes shrink by the same factor so
                            // that corners keep their shape. Borders of 24 and 24 in a width of 30
                            // give 30 / 48 = 0.625: each corner is 15 wide, and the empty middle
                            // column is skipped below.
                            float shrink = std::min({1.0f, rw / std::max(1e-3f, b.x + b.z), rh / std::max(1e-3f, b.y + b.w)});
                            float xs[4] = {u0, u0 + b.x * shrink / local.width, u1 - b.z * shrink / local.width, u1};
                            float ys[4] = {v0, v0 + b.y * shrink / local.height, v1 - b.w * shrink / local.height, v1};
                            // The cuts in the picture ignore shrink, so a squeezed corner still
                            // shows the whole corner of the sprite. Only sprites with a border get
                            // here, and those have a size above zero.
                            float us[4] = {0, b.x / sp.size.x, 1 - b.z / sp.size.x, 1};
                            float vs[4] = {0, b.y / sp.size.y, 1 - b.w / sp.size.y, 1};
                            for (int yi = 0; yi < 3; ++yi)
                                for (int xi = 0; xi < 3; ++xi)
                                    if (xs[xi + 1] > xs[xi] && ys[yi + 1] > ys[yi])
                                        quad(xs[xi], ys[yi], xs[xi + 1], ys[yi + 1], us[xi], vs[yi], us[xi + 1], vs[yi + 1]);
                        } else {
                            quad(u0, v0, u1, v1, 0, 0, 1, 1);
                        }
                        continue;
                    }
                    const float fill = img->fillAmount();
                    if (fill <= 0) continue;
                    if (img->fillMethod == Image::FillMethod::Horizontal) {
                        // Origin 1 fills from the far end. The same range cuts both rectangle and
                        // picture, so the picture is uncovered rather than squashed: a fill of
                        // 0.25 from origin 1 draws 0.75 to 1 of each.
                        float a = img->fillOrigin == 1 ? 1 - fill : 0, b = img->fillOrigin == 1 ? 1 : fill;
                        quad(u0 + (u1 - u0) * a, v0, u0 + (u1 - u0) * b, v1, a, 0, b, 1);
                    } else if (img->fillMethod == Image::FillMethod::Vertical) {
                        float a = img->fillOrigin == 1 ? 1 - fill : 0, b = img->fillOrigin == 1 ? 1 : fill;
                        quad(u0, v0 + (v1 - v0) * a, u1, v0 + (v1 - v0) * b, 0, a, 1, b);
                    } else {
                        // Radial: a fan from the centre, cut at the square's corners so every
                        // triangle has its outer edge on one side of the square.
                        static const float kStart[4] = {-90, 0, 90, 180};  // bottom, right, top, left
                        float start = kStart[std::clamp(img->fillOrigin, 0, 3)];
                        // Angles run counter-clockwise from +x, so a clockwise fill has a negative
                        // sweep. It cannot be zero, as an empty fill has already left, which makes
                        // the divisions by sweep below valid.
                        float sweep = (img->fillClockwise ? -360.0f : 360.0f) * fill;
                        std::vector<float> angles{start};
                        for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
                            // Corners strictly inside the sweep, in sweep order.
                            for (int k = -2; k <= 2; ++k) {
                                // Each corner is tried in several turns because the sweep can run
                                // below 0 or beyond 360. From start 0 with a sweep of -90, the
                                // corner at 315 counts as -45, where rel is 0.5.
                                float a = corner + 360.0f * float(k);
                                float rel = (a - start) / sweep;
                                // Corners that coincide with the start or end are dropped, since
                                // they would only add triangles without area.
                                if (rel > 1e-5f && rel < 1 - 1e-5f) angles.push_back(a);
                            }
                        }
                        // Sorts by the fraction of the sweep, which gives the right order for
                        // negative sweeps too. The start stays in front, and the end is appended
                        // only afterwards.
                        std::sort(angles.begin() + 1, angles.end(), [&](float a, float b) {
                            return (a - start) / sweep < (b - start) / sweep;
                        });
                        angles.push_back(start + sweep);
                        // Stretches the direction until its larger component is 0.5, which lands
                        // on the side of the square. At 30 degrees t is about 0.577 and the point
                        // about (1, 0.789).
                        auto edge = [](float deg) {
                            float c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
                            float t = 0.5f / std::max(std::fabs(c), std::fabs(s));
                            return Vec2(0.5f + c * t, 0.5f + s * t);
                        };
                        auto at = [&](Vec2 q) { return map(u0 + (u1 - u0) * q.x, v0 + (v1 - v0) * q.y); };
                        Vec2 centre(0.5f, 0.5f);
                        // One triangle for each pair of neighbouring angles. A full circle from
                        // start 0 has four corners between its two ends, so five triangles.
                        for (size_t k = 0; k + 1 < angles.size(); ++k) {
                            Vec2 a = edge(angles[k]), b = edge(angles[k + 1]);
                            UiTri(at(centre), at(a), at(b), uvAt(0.5f, 0.5f), uvAt(a.x, a.y), uvAt(b.x, b.y), col, 0);
                        }
                        // The whole fan counts as one quad, however many triangles it took.
                        ++counters.uiQuads;
                    }
                } else if (auto* raw = As<RawImage>(comp.get())) {
                    Color col = raw->drawColor();
                    if (col.a <= 0) continue;
                    // Without a texture the rectangle becomes plain colour: it uses the atlas, and
                    // its uv corners are all moved to the white point below.
                    UiSetTexture(raw->texture ? TextureFor(raw->texture) : white.tex);
                    const Rect& r = raw->uvRect;
                    Vec2 p[4] = {map(0, 0), map(1, 0), map(1, 1), map(0, 1)};
                    Vec2 uv[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
                    if (!raw->texture)
                        for (Vec2& q : uv) q = white.uv0;
                    UiQuad(p, uv, col, 0);
                    ++counters.uiQuads;
                } else if (auto* text = As<Text>(comp.get())) {
                    Color col = text->drawColor();
                    if (col.a <= 0 || text->text.empty() || !font.loaded()) continue;
                    TextStyle style{float(text->fontSize), text->fontStyle, text->alignment, text->lineSpacing, text->wrap};
                    const TextLayout& layout = LayoutFor(*text, style, local.size());
                    if (layout.quads.empty()) continue;
                    // Texts share the current batch: the glyph atlas sits on its own unit.
                    if (uiBatches.empty()) UiSetTexture(atlasTex);
                    for (const GlyphQuad& q : layout.quads) {
                        // Glyph positions are in canvas units from the rectangle's lower-left
                        // corner. Turned into fractions, they go through the same map as pictures
                        // and so follow scale and rotation.
                        float a0 = q.pos.x / local.width, b0 = q.pos.y / local.height;
                        float a1 = (q.pos.x + q.pos.width) / local.width, b1 = (q.pos.y + q.pos.height) / local.height;
                        Vec2 p[4] = {map(a0, b0), map(a1, b0), map(a1, b1), map(a0, b1)};
                        Vec2 uv[4] = {{q.uv.x, q.uv.y},
                                      {q.uv.x + q.uv.width, q.uv.y},
                                      {q.uv.x + q.uv.width, q.uv.y + q.uv.height},
                                      {q.uv.x, q.uv.y + q.uv.height}};
                        // Mode 1 makes UiTri put these quads into a text batch, drawn with the
                        // font on unit 1.
                        UiQuad(p, uv, col, 1);
                        ++counters.uiQuads;
                    }
                }
            }
        }
    }
    UiFlush();
    // Texts that are gone or hidden stop refreshing lastFrame, and this sweep removes them 121 to
    // 240 frames after their last use. It comes after the flush, when no layout reference is in
    // use any more.
    if (frame % 120 == 0)
        std::erase_if(textCache, [&](const auto& kv) { return frame - kv.second.lastFrame > 120; });
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace engine
