/*
 * Draws one icon two ways from the same constants: as SVG text and as RGBA pixels sampled at any
 * size. Both layer a rounded gradient square, a shifted shadow and a white wrench with the jaw and
 * hole cut out. The SVG cuts with a mask while the pixels use the In tests, so a change to the
 * layering must be made in both; a change to the constants reaches both by itself.
 */
#include "content/icon/app_icon.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace content {
namespace {

// Everything is laid out on a 256-unit square.
constexpr float kSide = 256, kCorner = 48;
struct Rgb {
    float r, g, b;
};
constexpr Rgb kTop{0.949f, 0.549f, 0.157f}, kBottom{0.851f, 0.325f, 0.118f};
constexpr float kShadowOffset = 6, kShadowAlpha = 0.28f;

struct Circle {
    float x, y, r;
};
struct Capsule {
    float ax, ay, bx, by, r;
};
// The wrench lies corner to corner: a handle, a round head, an open jaw cut into the head and
// a hanging hole at the handle's end.
constexpr Capsule kHandle{70, 186, 158, 98, 17};
// y grows downwards, so the head is at the upper right.
constexpr Circle kHead{176, 80, 46};
// Runs from inside the head to about 85 units from its centre, well past the radius of 46, so the
// cut opens through the rim.
constexpr Capsule kJaw{186, 70, 236, 20, 19};
constexpr Circle kHole{70, 186, 8};

bool In(const Circle& c, float x, float y) { return (x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= c.r * c.r; }

// Finds the nearest point of the segment and compares squared distances. Clamping t gives the
// round ends; the two end points must differ, or the division is by zero.
bool In(const Capsule& c, float x, float y) {
    const float dx = c.bx - c.ax, dy = c.by - c.ay;
    float t = ((x - c.ax) * dx + (y - c.ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float px = c.ax + t * dx - x, py = c.ay + t * dy - y;
    return px * px + py * py <= c.r * c.r;
}

bool InWrench(float x, float y) {
    return (In(kHandle, x, y) || In(kHead, x, y)) && !In(kJaw, x, y) && !In(kHole, x, y);
}

bool InBackground(float x, float y) {
    // Nearest point of the inner square 48..208. At (0, 128) it is 48 away, just inside; at (0, 0)
    // it is about 68 away, so the corner is cut.
    const float cx = std::clamp(x, kCorner, kSide - kCorner), cy = std::clamp(y, kCorner, kSide - kCorner);
    return x >= 0 && y >= 0 && x <= kSide && y <= kSide && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kCorner * kCorner;
}

std::string Hex(const Rgb& c) {
    // Rounds rather than truncates: 0.549 * 255 = 139.995 becomes 140, hex 8c.
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

// Sets no colours, so the shadow and the wrench can each colour it from their enclosing group. The
// round caps make the line the same capsule as kHandle.
std::string WrenchShapes() {
    return fmt::format(
        "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke-width=\"{}\" stroke-linecap=\"round\"/>"
        "<circle cx=\"{}\" cy=\"{}\" r=\"{}\"/>",
        kHandle.ax, kHandle.ay, kHandle.bx, kHandle.by, 2 * kHandle.r, kHead.x, kHead.y, kHead.r);
}

}  // namespace

std::string AppIconSvg() {
    std::string s = fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\" viewBox=\"0 0 {0} {0}\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"bg\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"{1}\"/><stop offset=\"1\" stop-color=\"{2}\"/></linearGradient>\n"
        "    <mask id=\"cut\" maskUnits=\"userSpaceOnUse\" x=\"-{0}\" y=\"-{0}\" width=\"{3}\" height=\"{3}\">"
        "<rect x=\"-{0}\" y=\"-{0}\" width=\"{3}\" height=\"{3}\" fill=\"white\"/>"
        "<line x1=\"{4}\" y1=\"{5}\" x2=\"{6}\" y2=\"{7}\" stroke=\"black\" stroke-width=\"{8}\" stroke-linecap=\"round\"/>"
        "<circle cx=\"{9}\" cy=\"{10}\" r=\"{11}\" fill=\"black\"/></mask>\n"
        "  </defs>\n"
        "  <rect width=\"{0}\" height=\"{0}\" rx=\"{12}\" fill=\"url(#bg)\"/>\n",
        kSide, Hex(kTop), Hex(kBottom), 3 * kSide, kJaw.ax, kJaw.ay, kJaw.bx, kJaw.by, 2 * kJaw.r, kHole.x, kHole.y,
        kHole.r, kCorner);
    // The mask moves with the group's translation, so the shadow has its own shifted jaw and hole.
    // Opacity on the group keeps the overlap of handle and head from darkening twice.
    s += fmt::format(
        "  <g transform=\"translate({0} {0})\" mask=\"url(#cut)\" fill=\"black\" stroke=\"black\" opacity=\"{1}\">{2}</g>\n",
        kShadowOffset, kShadowAlpha, WrenchShapes());
    s += fmt::format("  <g mask=\"url(#cut)\" fill=\"white\" stroke=\"white\">{}</g>\n</svg>\n", WrenchShapes());
    return s;
}

std::vector<uint8_t> AppIconPixels(int size) {
    constexpr int kSamples = 4;  // per side, per pixel
    std::vector<uint8_t> out(size_t(size) * size_t(size) * 4, 0);
    const float scale = kSide / float(size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel, then scale to the
                    // 256-unit square.
                    const float x = (float(px) + (float(sx) + 0.5f) / kSamples) * scale;
                    const float y = (float(py) + (float(sy) + 0.5f) / kSamples) * scale;
                    if (!InBackground(x, y)) continue;
                    const float t = y / kSide;
                    Rgb c{kTop.r + (kBottom.r - kTop.r) * t, kTop.g + (kBottom.g - kTop.g) * t,
                          kTop.b + (kBottom.b - kTop.b) * t};
                    if (InWrench(x, y)) {
                        // Tested before the shadow, so the wrench covers it.
                        c = {1, 1, 1};
                    } else if (InWrench(x - kShadowOffset, y - kShadowOffset)) {
                        // Scaling by 0.72 equals laying black over the gradient at 0.28.
                        c = {c.r * (1 - kShadowAlpha), c.g * (1 - kShadowAlpha), c.b * (1 - kShadowAlpha)};
                    }
                    r += c.r, g += c.g, b += c.b, a += 1;
                }
            }
            uint8_t* p = &out[(size_t(py) * size_t(size) + size_t(px)) * 4];
            // Dividing by the covered count, not by 16, keeps edge colours from darkening;
            // coverage goes to alpha alone, so 8 of 16 samples give 128. With none covered the
            // pixel stays zero.
            if (a > 0) {
                p[0] = uint8_t(std::lround(r / a * 255));
                p[1] = uint8_t(std::lround(g / a * 255));
                p[2] = uint8_t(std::lround(b / a * 255));
            }
            p[3] = uint8_t(std::lround(a / (kSamples * kSamples) * 255));
        }
    }
    return out;
}

}  // namespace content
