/*
 * Draws promo pictures for a fixed table of games from formulas, with no source images. Shapes are
 * signed distances, negative inside; Cover turns a distance into an opacity and Mix lays the
 * colour over what is already there, so the order of the steps decides what is on top. Paint
 * builds one picture of a game, and WritePictures encodes and saves each kind for each game.
 * PaintPanelPictures separately registers sprites that are painted later.
 */
#include "content/promo/promo_pictures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "engine/core/log.h"

namespace content::promo {

namespace {

using engine::Color;
using engine::Vec2;

// With soft at 1.5, a distance of -0.75 gives 1, 0 gives 0.5 and 0.75 gives 0, so an edge blends
// over 1.5 units.
float Cover(float d, float soft) { return std::clamp(0.5f - d / soft, 0.0f, 1.0f); }
// The rounding r lies within half, so the box does not grow by it. For half (0.5, 0.32) and r
// 0.05, the point (0.6, 0) gives q.x = 0.15 and a distance of 0.1.
float Box(Vec2 p, Vec2 half, float r) {
    Vec2 q = glm::abs(p) - half + r;
    return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}
float Circle(Vec2 p, float r) { return glm::length(p) - r; }
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, 1}; }
float Star(Vec2 p, float r) {  // five points, point up (y down)
    const float a = std::atan2(p.x, -p.y);
    const float k = 6.2831853f / 5.0f;
    // Folds the angle to the nearest point of the star, from -36 to 36 degrees; the added full
    // turn keeps fmod's input positive. For r = 28 the edge is 28 out at a point (m = 0) and 14 in
    // the notch between two. The result is measured along the radius, so it only approximates a
    // true distance.
    const float m = std::fmod(a + 6.2831853f + k * 0.5f, k) - k * 0.5f;
    const float edge = r * (0.5f + 0.5f * (1.0f - std::fabs(m) / (k * 0.5f)));
    return glm::length(p) - edge;
}

// The game's emblem as a signed distance at p (emblem units: about -1..1), and its colour.
float Motif(int motif, Vec2 p, Color accent, Color& out) {
    out = accent;
    switch (motif) {
        case 0: {  // a truck
            float body = Box(p - Vec2(-0.25f, 0.05f), {0.5f, 0.32f}, 0.05f);
            float cab = Box(p - Vec2(0.5f, 0.15f), {0.22f, 0.22f}, 0.06f);
            float wheels = std::min(Circle(p - Vec2(-0.45f, 0.42f), 0.16f), Circle(p - Vec2(0.45f, 0.42f), 0.16f));
            // Picks the nearest part even just outside the shape, so the rim that Paint draws
            // there takes the wheels' colour too.
            if (wheels < std::min(body, cab)) out = Color(0.12f, 0.12f, 0.14f, 1);
            return std::min({body, cab, wheels});
        }
        case 1: {  // a fruit tree
            float trunk = Box(p - Vec2(0, 0.45f), {0.1f, 0.35f}, 0.03f);
            float crown = Circle(p - Vec2(0, -0.2f), 0.55f);
            float fruit = std::min({Circle(p - Vec2(-0.22f, -0.3f), 0.1f), Circle(p - Vec2(0.2f, -0.05f), 0.1f),
                                    Circle(p - Vec2(0.12f, -0.45f), 0.1f)});
            // The fruit changes only the colour. All three lie wholly within the crown, so they
            // add nothing to the outline returned below.
            out = trunk < crown ? Color(0.45f, 0.28f, 0.15f, 1) : fruit < 0 ? accent : Color(0.2f, 0.6f, 0.25f, 1);
            return std::min(trunk, crown);
        }
        case 2: {  // a skyline
            float d = 1e9f;
            // Heights of the towers, which share a base at y = 0.75 (y down): the 0.9 one is
            // centred at 0.3 and reaches up to -0.15.
            const float hs[] = {0.5f, 0.9f, 0.65f, 1.05f, 0.4f};
            for (int i = 0; i < 5; ++i)
                d = std::min(d, Box(p - Vec2(-0.72f + 0.36f * float(i), 0.75f - hs[i] * 0.5f), {0.15f, hs[i] * 0.5f}, 0.02f));
            return d;
        }
        case 3: {  // a wave and a shell
            // Height above or below the sine curve, less half the band's thickness; the max on the
            // next line cuts the band off at x = -0.9 and 0.9.
            float wave = std::fabs(p.y - 0.25f * std::sin(p.x * 4.0f)) - 0.14f;
            return std::min(std::max(wave, std::fabs(p.x) - 0.9f), Circle(p - Vec2(0.1f, -0.55f), 0.22f));
        }
        case 4: {  // a comet
            float head = Circle(p - Vec2(0.35f, -0.3f), 0.3f);
            Vec2 q = p - Vec2(0.35f, -0.3f);
            // Axes turned by 45 degrees: along grows from the head's centre towards the upper
            // left. The tail's half-width shrinks from 0.28 at the head to 0.14 at 0.65 and
            // nothing at 1.3.
            float along = -(q.x + q.y) * 0.7071f, across = (q.x - q.y) * 0.7071f;
            float tail = std::max(std::fabs(across) - 0.28f * (1.0f - along / 1.3f), std::max(-along, along - 1.3f));
            return std::min(head, tail);
        }
        // Also takes each number without a case of its own, including the 5 in the table of games.
        default: {  // a lantern
            float glass = Box(p - Vec2(0, 0.08f), {0.34f, 0.48f}, 0.14f);
            float cap = Box(p - Vec2(0, -0.5f), {0.22f, 0.08f}, 0.03f);
            float ring = std::fabs(Circle(p - Vec2(0, -0.7f), 0.14f)) - 0.04f;
            return std::min({glass, cap, ring});
        }
    }
}

// Painted now: these go into files and documents.
std::shared_ptr<engine::Texture> Draw(int w, int h, std::function<Color(Vec2)> paint) {
    auto tex = engine::Texture::PaintLater(w, h, std::move(paint));
    tex->Paint();
    return tex;
}

// The encoder may hand over its output in several pieces, so each is added to the string behind
// ctx.
void Append(void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size)); }

}  // namespace

const std::vector<PromoGame>& Games() {
    static const std::vector<PromoGame> games = {
        {"harbor_haul", "Harbor Haul", {0.15f, 0.45f, 0.75f, 1}, {0.05f, 0.15f, 0.3f, 1}, {1.0f, 0.62f, 0.15f, 1}, 0},
        {"pixel_orchard", "Pixel Orchard", {0.55f, 0.85f, 0.45f, 1}, {0.1f, 0.4f, 0.2f, 1}, {0.85f, 0.2f, 0.25f, 1}, 1},
        {"skyline_sprint", "Skyline Sprint", {0.95f, 0.55f, 0.35f, 1}, {0.35f, 0.1f, 0.4f, 1}, {0.15f, 0.1f, 0.25f, 1}, 2},
        {"tidepool_tactics", "Tidepool Tactics", {0.4f, 0.85f, 0.9f, 1}, {0.05f, 0.3f, 0.5f, 1}, {0.98f, 0.92f, 0.8f, 1}, 3},
        {"comet_courier", "Comet Courier", {0.2f, 0.15f, 0.45f, 1}, {0.02f, 0.02f, 0.1f, 1}, {0.55f, 0.9f, 1.0f, 1}, 4},
        {"lantern_lane", "Lantern Lane", {0.3f, 0.2f, 0.35f, 1}, {0.08f, 0.05f, 0.12f, 1}, {1.0f, 0.8f, 0.3f, 1}, 5},
    };
    return games;
}

std::shared_ptr<engine::Texture> Paint(const PromoGame& g, Kind kind) {
    const int w = kind == Kind::Icon ? 128 : kind == Kind::Thumb ? 160 : kind == Kind::Large ? 512 : 480;
    const int h = kind == Kind::Icon ? 128 : kind == Kind::Thumb ? 101 : kind == Kind::Large ? 256 : 270;
    const bool scene = kind == Kind::Large || kind == Kind::Screenshot;
    // Where the emblem stands and how big, in pixels.
    const Vec2 centre = scene ? Vec2(float(w) * (kind == Kind::Large ? 0.7f : 0.5f), float(h) * 0.52f)
                              : Vec2(float(w) * 0.5f, float(h) * 0.5f);
    // Pixels per emblem unit: a Large picture has 256 * 0.34, about 87.
    const float size = float(std::min(w, h)) * (scene ? 0.34f : 0.36f);
    // Captures locals by reference, which works because Draw paints before it returns; handing
    // this to PaintLater alone would leave them dangling.
    return Draw(w, h, [&](Vec2 px) {
        const float t = px.y / float(h);
        Color c = Mix(g.top, g.bottom, t);
        // Soft diagonal bands.
        if (std::fmod(px.x + px.y * 0.6f + 4000.0f, 46.0f) < 12.0f) c = Shade(c, 1.08f);
        if (scene) {
            // A ground line, a few lights in the sky.
            if (px.y > float(h) * 0.82f) c = Shade(g.bottom, 0.7f);
            // A fixed scramble of the pixel position, so the lights fall in the same places each
            // time. About one pixel in a hundred comes in under 0.9.
            const float sx = std::fmod(px.x * 7.31f + px.y * 3.17f, 97.0f);
            if (px.y < float(h) * 0.5f && sx < 0.9f) c = Mix(c, Color::White(), 0.6f);
        }
        // A glow behind the emblem, then the emblem with a darker rim.
        const Vec2 p = (px - centre) / size;
        c = Mix(c, g.accent, 0.25f * std::clamp(1.0f - glm::length(p) / 1.6f, 0.0f, 1.0f));
        Color m;
        // Scaled back to pixels, so the rim and edge widths below are the same at each picture
        // size.
        const float d = Motif(g.motif, p, g.accent, m) * size;
        // Taking 2.5 off the distance grows the shape by that many pixels. The rim must go first,
        // so that the emblem covers all but its outer part.
        c = Mix(c, Shade(m, 0.55f), Cover(d - 2.5f, 1.5f));
        c = Mix(c, m, Cover(d, 1.5f));
        if (kind == Kind::Icon) {
            // Rounded corners drawn as a frame of the dark colour.
            const float frame = Box(px - Vec2(float(w), float(h)) * 0.5f, Vec2(float(w), float(h)) * 0.5f - 1.0f, 20.0f);
            // Fully dark from about 2 pixels inside the box's edge outwards, corners included. The
            // picture itself stays opaque.
            c = Mix(c, Shade(g.bottom, 0.6f), 1.0f - Cover(frame + 3.0f, 1.5f));
        }
        return c;
    });
}

std::string EncodePng(const engine::Texture& tex) {
    std::string out;
    // Needs a texture that is already painted, with 4 bytes a pixel and no padding between rows.
    // The result isn't tested here; WritePictures treats an empty string as failure.
    stbi_write_png_to_func(Append, &out, tex.width, tex.height, 4, tex.pixels.data(), tex.width * 4);
    return out;
}

std::string EncodeJpeg(const engine::Texture& tex, int quality) {
    std::string out;
    stbi_write_jpg_to_func(Append, &out, tex.width, tex.height, 4, tex.pixels.data(), quality);
    return out;
}

void PaintPanelPictures() {
    // The placeholder stands for the whole set, so a second call registers nothing.
    if (engine::SpriteLibrary::Find(kPlaceholder)) return;
    // A neutral tile with a small landscape sign: "a picture goes here".
    engine::SpriteLibrary::Register(kPlaceholder, engine::Texture::PaintLater(160, 101, [](Vec2 px) {
        Color c = Mix(Color(0.30f, 0.33f, 0.38f, 1), Color(0.22f, 0.24f, 0.28f, 1), px.y / 101.0f);
        const Vec2 p = px - Vec2(80, 50);
        const float sun = Circle(p - Vec2(16, -12), 7);
        // A slope peaking at x = -6, y = 0 and limited to 30 either side; the next line cuts it
        // flat at y = 20.
        const float hill = std::max(std::fabs(p.x) - 30.0f, -(p.y - 18.0f + 0.6f * (30.0f - std::fabs(p.x + 6.0f))));
        const float sign = std::min(sun, std::max(hill, p.y - 20.0f));
        return Mix(c, Color(0.45f, 0.48f, 0.54f, 1), Cover(sign, 1.5f));
    }));
    for (bool filled : {true, false}) {
        engine::SpriteLibrary::Register(filled ? kStars : kStarsBack, engine::Texture::PaintLater(320, 64, [filled](Vec2 px) {
            // Repeats every 64 pixels, which puts five stars across the 320.
            const Vec2 p{std::fmod(px.x, 64.0f) - 32.0f, px.y - 33.0f};
            const float d = Star(p, 28.0f);
            // The empty star is a 4-pixel line just inside the same edge, from -4 to 0, so a
            // filled star laid over it covers it exactly.
            const float a = filled ? Cover(d, 1.5f) : Cover(std::fabs(d + 2.0f) - 2.0f, 1.5f);
            return filled ? Color(1.0f, 0.8f, 0.2f, a) : Color(1, 1, 1, a * 0.6f);
        }));
    }
}

bool WritePictures(const std::filesystem::path& dir) {
    std::error_code ec;
    // The error code isn't looked at: if the folder can't be made, opening the first file fails
    // and is reported below.
    std::filesystem::create_directories(dir, ec);
    struct File {
        Kind kind;
        const char* suffix;
        bool jpeg;
    };
    const File files[] = {{Kind::Icon, "_icon.png", false},
                          {Kind::Thumb, "_thumb.png", false},
                          {Kind::Large, "_large.jpg", true},
                          {Kind::Screenshot, "_shot.jpg", true}};
    for (const PromoGame& g : Games())
        for (const File& f : files) {
            auto tex = Paint(g, f.kind);
            const std::string bytes = f.jpeg ? EncodeJpeg(*tex) : EncodePng(*tex);
            const std::filesystem::path path = dir / (std::string(g.slug) + f.suffix);
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            // A failed open shows up here as well, since it leaves the stream in a failed state.
            // The first failure ends the run, and pictures already written stay on disk.
            if (bytes.empty() || !out) {
                engine::LogError("promo picture {} could not be written", path.string());
                return false;
            }
        }
    return true;
}

}  // namespace content::promo
