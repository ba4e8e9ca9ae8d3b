/*
 * Paints a fixed set of pictures from distance formulas and packs them into one texture. A table
 * pairs each picture's name, size and stretch border with a function that gives the colour at a
 * point. Build places the entries on shelves, and Paint later runs the functions and writes RGBA
 * bytes at those places, so the layout can be used without painting a pixel. Row i of the table
 * and entry i of sprites_ describe the same picture, and Build has to run before Paint, which
 * Builtin sees to.
 */
#include "engine/render/sprite_atlas.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;

// Painters work in the sprite's own pixels: origin at its lower-left corner, y up, pixel
// centres at .5. Shapes are signed distances (negative inside) turned into coverage.
float Cov(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }
float Circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }
// half is the full half-size, rounding included: the box is shrunk by r, measured, then grown by r
// again. The first term is the distance outside the shrunk box, the second the negative depth
// inside it. With half 31 and r 20, the centre gives q = (-11, -11) and so 0 - 11 - 20 = -31, the
// distance to the nearest side.
float RoundBox(Vec2 p, Vec2 c, Vec2 half, float r) {
    Vec2 q = glm::abs(p - c) - half + Vec2(r);
    return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
// h is the nearest point on the line as a fraction from a to b; clamping it to the ends gives
// round caps. The 1e-6 floor prevents a division by zero when a equals b, which then yields a
// circle.
float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
    Vec2 pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / std::max(1e-6f, glm::dot(ba, ba)), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Squared distance to the nearest edge, with one root at the end; the sign comes from counting
// crossings, so concave outlines and either winding work. v needs at least one point, since v[0]
// is read before the loop.
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        Vec2 b = w - e * std::clamp(glm::dot(w, e) / std::max(1e-6f, glm::dot(e, e)), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        // An edge counts only when its ends straddle p's height. Pairing >= with < gives a corner
        // at exactly that height to one side, so it is not counted twice.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}
// Ring of radius r and half-thickness t between angles a0 and a1 (degrees, counter-clockwise
// from +x), with round ends.
float Arc(Vec2 p, Vec2 c, float r, float t, float a0, float a1) {
    Vec2 q = p - c;
    // atan2 gives -180 to 180, and the loop below lifts the angle to the first turn at or above
    // a0. For an arc from 70 to 380, a point at 10 degrees becomes 370 and is on the arc, while
    // one at 30 becomes 390 and falls in the gap. Turns are only added, so a0 should not lie below
    // -180.
    float a = std::atan2(q.y, q.x) * 180.0f / kPi;
    while (a < a0) a += 360.0f;
    if (a <= a1) return std::fabs(glm::length(q) - r) - t;
    auto end = [&](float deg) { return c + Vec2(std::cos(deg * kPi / 180), std::sin(deg * kPi / 180)) * r; };
    // Beyond the span the nearest part of the arc is one of its two end points; discs of radius t
    // there form the round ends.
    return std::min(glm::length(p - end(a0)), glm::length(p - end(a1))) - t;
}
// Starts with an outer tip straight up and alternates outer and inner radius. Five points give ten
// corners, 36 degrees apart.
std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points) {
    std::vector<Vec2> v;
    for (int i = 0; i < points * 2; ++i) {
        float a = kPi * 0.5f + kPi * float(i) / float(points);
        float r = i % 2 == 0 ? outer : inner;
        v.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}
// Source-over for colours not multiplied by alpha: each side is weighted by its alpha and the sum
// divided by the resulting alpha. Over a dst of zero alpha the source colour comes out unchanged,
// so a half-covered edge pixel keeps its full colour at alpha 0.5.
Color Over(Color dst, Color src, float cov) {
    float a = src.a * cov;
    float outA = a + dst.a * (1 - a);
    if (outA <= 1e-6f) return {src.r, src.g, src.b, 0};  // keeps filtered edges from darkening
    auto mix = [&](float s, float d) { return (s * a + d * dst.a * (1 - a)) / outA; };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), outA};
}
Color WhiteA(float a) { return {1, 1, 1, a}; }

// border has the order of AtlasSprite::border. paint takes a pixel centre in the space described
// above and must depend on that point alone, because Paint asks for edge pixels more than once.
struct Def {
    const char* name;
    int w, h;
    Vec4 border;
    std::function<Color(Vec2)> paint;
};

// Built on the first call and not changed afterwards, so indices into it stay good. Row order
// decides the order of Names and breaks ties between equal heights in Build.
const std::vector<Def>& Defs() {
    static const std::vector<Def> defs = [] {
        std::vector<Def> d;
        d.push_back({"White", 8, 8, {}, [](Vec2) { return Color::White(); }});
        // The squared falloff reaches zero with zero slope at radius 31, so the dot has no visible
        // rim. Halfway out the alpha is 0.75 * 0.75 = 0.5625.
        d.push_back({"SoftDot", 64, 64, {}, [](Vec2 p) {
                         float r = glm::length(p - Vec2(32)) / 31.0f;
                         float a = r >= 1 ? 0.0f : (1 - r * r) * (1 - r * r);
                         return WhiteA(a);
                     }});
        d.push_back({"Circle", 128, 128, {}, [](Vec2 p) { return WhiteA(Cov(Circle(p, Vec2(64), 62))); }});
        // Taking the absolute distance and subtracting a half-thickness turns a disc into a ring:
        // 58 plus or minus 4 runs from 54 to 62, the same outer edge as Circle.
        d.push_back({"CircleOutline", 128, 128, {},
                     [](Vec2 p) { return WhiteA(Cov(std::fabs(Circle(p, Vec2(64), 58)) - 4)); }});
        d.push_back({"GaugeRing", 256, 256, {},
                     [](Vec2 p) { return WhiteA(Cov(std::fabs(Circle(p, Vec2(128), 112)) - 14)); }});
        // The border has to contain the whole curve: the box starts 1 pixel in and its corner ends
        // at 1 + 20 = 21, inside the 24 that is not stretched.
        d.push_back({"RoundedPanel", 64, 64, {24, 24, 24, 24},
                     [](Vec2 p) { return WhiteA(Cov(RoundBox(p, Vec2(32), Vec2(31), 20))); }});
        d.push_back({"RoundedPanelOutline", 64, 64, {24, 24, 24, 24},
                     [](Vec2 p) { return WhiteA(Cov(std::fabs(RoundBox(p, Vec2(32), Vec2(29), 18)) - 2.5f)); }});
        d.push_back({"Button", 96, 96, {32, 32, 32, 32}, [](Vec2 p) {
                         // A darker lip under a lighter face: reads as a raised key when tinted.
                         Color c = Over(Color::Clear(), {0.62f, 0.62f, 0.64f, 1}, Cov(RoundBox(p, Vec2(48), Vec2(47), 26)));
                         // The face spans y 9 to 95 and the lip 1 to 95, so 8 pixels of lip show
                         // below and none above. Brightness rises from 0.86 at y 8 to 1 at the
                         // top; at y 52, t is 0.5 and g is 0.93.
                         float t = std::clamp((p.y - 8) / 88.0f, 0.0f, 1.0f);
                         float g = 0.86f + 0.14f * t;
                         c = Over(c, {g, g, g, 1}, Cov(RoundBox(p, Vec2(48, 52), Vec2(46, 43), 25)));
                         return c;
                     }});
        d.push_back({"Star", 128, 128, {}, [](Vec2 p) {
                         static const auto v = StarPoints(Vec2(64, 60), 62, 25, 5);
                         // Subtracting from the distance grows the shape outward and rounds its
                         // tips; the other polygons here use the same trick.
                         return WhiteA(Cov(Polygon(p, v) - 1.5f));
                     }});
        d.push_back({"StarOutline", 128, 128, {}, [](Vec2 p) {
                         static const auto v = StarPoints(Vec2(64, 60), 60, 24, 5);
                         float s = Polygon(p, v);
                         // Keeps only the band from the edge to 7 pixels inside. At s = -3 the
                         // result is -3, covered; at s = -10 it is 3, empty.
                         return WhiteA(Cov(std::max(s, -s - 7)));
                     }});
        d.push_back({"Lock", 128, 128, {}, [](Vec2 p) {
                         float body = RoundBox(p, Vec2(64, 44), Vec2(40, 32), 8);
                         float shackle = std::min(Arc(p, Vec2(64, 76), 26, 6, 0, 180),
                                                  std::min(Segment(p, {38, 76}, {38, 64}, 6), Segment(p, {90, 76}, {90, 64}, 6)));
                         float hole = std::min(Circle(p, Vec2(64, 50), 9), Segment(p, {64, 50}, {64, 28}, 4.5f));
                         // min joins shapes and max with a negated shape cuts one out. The keyhole
                         // is cut from the body before the shackle is joined, so it cannot bite
                         // into the shackle.
                         float shape = std::min(std::max(body, -hole), shackle);
                         return WhiteA(Cov(shape));
                     }});
        d.push_back({"Arrow", 128, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> v{{14, 50}, {68, 50}, {68, 24}, {116, 64},
                                                          {68, 104}, {68, 78}, {14, 78}};
                         return WhiteA(Cov(Polygon(p, v) - 2));
                     }});
        // The hub's centre is (16, 16), half the width and an eighth of the height. A rotation
        // that should look pinned at the hub has to pivot there.
        d.push_back({"Needle", 32, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> v{{9, 16}, {23, 16}, {17.5f, 124}, {14.5f, 124}};
                         return WhiteA(Cov(std::min(Polygon(p, v), Circle(p, {16, 16}, 12))));
                     }});
        d.push_back({"Coin", 64, 64, {}, [](Vec2 p) {
                         static const auto star = StarPoints(Vec2(32, 31), 14, 6, 5);
                         // Layers go on from back to front, each Over taking the previous result:
                         // a rim of radius 30, a face of 24 that leaves 6 pixels of rim, then the
                         // star.
                         Color c = Over(Color::Clear(), {0.86f, 0.56f, 0.06f, 1}, Cov(Circle(p, Vec2(32), 30)));
                         float shade = 0.9f + 0.1f * (p.y / 64.0f);
                         c = Over(c, {1.0f * shade, 0.8f * shade, 0.18f, 1}, Cov(Circle(p, Vec2(32), 24)));
                         c = Over(c, {1.0f, 0.93f, 0.5f, 1}, Cov(Polygon(p, star)));
                         return c;
                     }});
        d.push_back({"Check", 128, 128, {}, [](Vec2 p) {
                         return WhiteA(Cov(std::min(Segment(p, {26, 66}, {52, 38}, 10), Segment(p, {52, 38}, {104, 94}, 10))));
                     }});
        d.push_back({"Cross", 128, 128, {}, [](Vec2 p) {
                         return WhiteA(Cov(std::min(Segment(p, {32, 32}, {96, 96}, 10), Segment(p, {32, 96}, {96, 32}, 10))));
                     }});
        d.push_back({"Pause", 128, 128, {}, [](Vec2 p) {
                         return WhiteA(Cov(std::min(RoundBox(p, {44, 64}, {12, 38}, 4), RoundBox(p, {84, 64}, {12, 38}, 4))));
                     }});
        d.push_back({"Play", 128, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> v{{40, 22}, {106, 64}, {40, 106}};
                         return WhiteA(Cov(Polygon(p, v) - 4));
                     }});
        d.push_back({"Home", 128, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> roof{{64, 112}, {12, 64}, {116, 64}};
                         float house = std::min(Polygon(p, roof) - 2, RoundBox(p, {64, 40}, {34, 28}, 3));
                         // The door reaches down to y 11 and the wall to y 12, so the cut goes
                         // through the bottom edge and leaves no sill.
                         float door = RoundBox(p, {64, 26}, {10, 15}, 2);
                         return WhiteA(Cov(std::max(house, -door)));
                     }});
        d.push_back({"Gear", 128, 128, {}, [](Vec2 p) {
                         Vec2 q = p - Vec2(64);
                         float a = std::atan2(q.y, q.x);
                         // cos of eight times the angle gives eight teeth; scaling by 3 before the
                         // clamp flattens tops and gaps. The radius runs from 42 in a gap to 56 on
                         // a tooth.
                         float tooth = std::clamp(std::cos(a * 8.0f) * 3.0f, -1.0f, 1.0f) * 0.5f + 0.5f;
                         float outer = glm::length(q) - (42 + 14 * tooth);
                         float hole = Circle(p, Vec2(64), 18);
                         return WhiteA(Cov(std::max(outer, -hole)));
                     }});
        d.push_back({"Replay", 128, 128, {}, [](Vec2 p) {
                         // The end angle exceeds 360 so that the arc passes through +x unbroken,
                         // leaving a gap from 20 to 70 degrees beside the arrow head.
                         float ring = Arc(p, Vec2(64), 38, 8, 70, 380);
                         static const std::vector<Vec2> head{{64, 122}, {64, 82}, {92, 102}};
                         return WhiteA(Cov(std::min(ring, Polygon(p, head) - 1)));
                     }});
        d.push_back({"Speaker", 128, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> cone{{30, 48}, {48, 48}, {74, 22}, {74, 106}, {48, 80}, {30, 80}};
                         float s = std::min(Polygon(p, cone) - 2, std::min(Arc(p, {76, 64}, 22, 5, -45, 45), Arc(p, {76, 64}, 40, 5, -45, 45)));
                         return WhiteA(Cov(s));
                     }});
        d.push_back({"Note", 128, 128, {}, [](Vec2 p) {
                         // Squeezing x by 1.3 before measuring a circle of 15 gives an ellipse
                         // 19.5 by 15 in half-axes.
                         Vec2 e = (p - Vec2(48, 34)) / Vec2(1.3f, 1.0f);
                         float head = glm::length(e) - 15;
                         float stem = Segment(p, {66, 36}, {66, 108}, 5);
                         static const std::vector<Vec2> flag{{66, 108}, {98, 88}, {98, 70}, {66, 90}};
                         return WhiteA(Cov(std::min(head, std::min(stem, Polygon(p, flag) - 1))));
                     }});
        d.push_back({"Bolt", 128, 128, {}, [](Vec2 p) {
                         static const std::vector<Vec2> v{{76, 120}, {28, 58}, {60, 58}, {50, 8}, {100, 74}, {68, 74}};
                         return WhiteA(Cov(Polygon(p, v) - 1.5f));
                     }});
        // Opaque at the bottom and fading out towards the top, as y points up.
        d.push_back({"VerticalGradient", 8, 64, {}, [](Vec2 p) { return WhiteA(1.0f - p.y / 64.0f); }});
        return d;
    }();
    return defs;
}

}  // namespace

std::vector<std::string> SpriteAtlas::Names() {
    std::vector<std::string> out;
    for (const Def& d : Defs()) out.push_back(d.name);
    return out;
}

void SpriteAtlas::RegisterNames() {
    for (const Def& d : Defs()) SpriteLibrary::RegisterSize(d.name, Vec2(float(d.w), float(d.h)));
}

const SpriteAtlas& SpriteAtlas::Builtin() {
    // Only where each picture sits: the pixels are painted for whoever uploads them.
    static const SpriteAtlas atlas = [] {
        SpriteAtlas a;
        a.Build();
        return a;
    }();
    return atlas;
}

// Exact, case-sensitive match by linear search. The pointer leads into sprites_, so it lasts only
// as long as this atlas and its layout.
const AtlasSprite* SpriteAtlas::Find(const std::string& name) const {
    for (const AtlasSprite& s : sprites_)
        if (s.name == name) return &s;
    return nullptr;
}

void SpriteAtlas::Build() {
    const auto& defs = Defs();
    std::vector<size_t> order(defs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort keeps table order among equal heights, so the same table gives the same
    // layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return defs[a].h > defs[b].h; });
    // Shelf packing, tallest first; padding keeps mipmaps of neighbours apart.
    int x = kPad, y = kPad, rowH = 0;
    sprites_.resize(defs.size());
    for (size_t i : order) {
        const Def& d = defs[i];
        // Neighbours end up 8 pixels apart, 4 for each one's padding. GaugeRing at x 4 is followed
        // by five pictures 128 wide from x 268 to 812; a sixth at 948 would need 948 + 128 + 4 =
        // 1080 of 1024, so the next shelf starts at y 4 + 256 + 8 = 268.
        if (x + d.w + kPad > kWidth) {
            x = kPad;
            y += rowH + kPad * 2;
            rowH = 0;
        }
        // Stored under the table index, not the packing position, because Paint pairs sprites_[i]
        // with defs[i].
        sprites_[i] = {d.name, x, y, d.w, d.h, d.border};
        x += d.w + kPad * 2;
        rowH = std::max(rowH, d.h);
    }
    // Doubles until the last shelf and its lower padding fit. The table's last shelf starts at 404
    // and 404 + 128 + 4 = 536, so the height becomes 1024.
    height_ = 64;
    while (height_ < y + rowH + kPad) height_ *= 2;
}

std::shared_ptr<Texture> SpriteAtlas::Paint() const {
    const auto& defs = Defs();
    auto texture = std::make_shared<Texture>();
    texture->width = kWidth;
    texture->height = height_;
    // Zero bytes leave the space between pictures fully transparent.
    texture->pixels.assign(size_t(kWidth) * size_t(height_) * 4, 0);
    for (size_t i = 0; i < defs.size(); ++i) {
        const AtlasSprite& s = sprites_[i];
        // Edge pixels are repeated into the padding so filtering at the border reads the sprite.
        for (int row = -kPad; row < s.height + kPad; ++row)
            for (int col = -kPad; col < s.width + kPad; ++col) {
                int sr = std::clamp(row, 0, s.height - 1), sc = std::clamp(col, 0, s.width - 1);
                // Rows count down from the top while painters have y up, hence the flip: in a
                // picture 64 high, row 0 is painted at y 63.5.
                Vec2 p(float(sc) + 0.5f, float(s.height - 1 - sr) + 0.5f);
                Color c = defs[i].paint(p);
                // row and col can be negative, but Build puts each picture at least kPad from the
                // left and top, so the sums are not.
                uint8_t* px = &texture->pixels[(size_t(s.y + row) * kWidth + size_t(s.x + col)) * 4];
                // Clamped before the cast, as a value above 1 would wrap round in a byte.
                px[0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
                px[1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
                px[2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
                px[3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
            }
    }
    texture->version = 1;
    return texture;
}

}  // namespace engine
