/*
 * Builds a map of the yard painted from the level's own geometry, with markers over it for
 * traffic, the target and the player. BuildMinimap loads the layout and hands a Minimap component
 * its world bounds, frame, map rectangle and hidden markers. The bounds also fix the origin and
 * size of the picture, so they are set before YardPicture is called. SetUpMinimapSwitch works
 * apart from this, through the static Shown and SetShown.
 */
#include "content/scenes/minimap_hud.h"

#include <cmath>
#include <string>

#include "content/levels/yard.h"
#include "content/scenes/layout_loader.h"
#include "engine/ui/ui.h"
#include "game/mission/minimap.h"

using namespace engine;
using namespace game;

namespace content {

namespace {

namespace y = content::yard;
using layouts::Layout;

constexpr float kPixelsPerMetre = 2.0f;

void PaintYard(Texture& tex, Vec2 worldMin) {
    const int w = tex.width, h = tex.height;
    tex.pixels = Texture::Create(w, h, {0.2f, 0.36f, 0.16f, 0.9f})->pixels;
    auto put = [&](int px, int py, Color c) {
        // Row 0 is the top of the picture while py counts up from the smallest z, so py 0 lands in
        // row h - 1 and greater z is higher on the map. Nothing is checked here: callers keep px
        // and py in range.
        uint8_t* p = &tex.pixels[(size_t(h - 1 - py) * size_t(w) + size_t(px)) * 4];
        p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = uint8_t(c.a * 255);
    };
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            // Samples the middle of the pixel: at 2 pixels per metre, px 0 reads 0.25 m in from
            // worldMin.x.
            const Vec3 at(worldMin.x + (float(px) + 0.5f) / kPixelsPerMetre, 0,
                          worldMin.y + (float(py) + 0.5f) / kPixelsPerMetre);
            // The first match wins, solid over paved and paved over gravel; a pixel that matches
            // none keeps the green fill.
            if (y::IsSolid(at))
                put(px, py, {0.1f, 0.1f, 0.12f, 0.95f});
            else if (y::IsPaved(at))
                put(px, py, {0.42f, 0.43f, 0.46f, 0.95f});
            else
                for (const y::Rect& r : y::GravelAreas())
                    if (r.Contains(at.x, at.z)) put(px, py, {0.6f, 0.54f, 0.42f, 0.95f});
        }
    // The bays: a yellow bar where each car is parked.
    for (int b = 0; b < y::kBayCount; ++b) {
        const Vec3 a = y::Bay(b).anchor;
        const int cx = int((a.x - worldMin.x) * kPixelsPerMetre), cy = int((a.z - worldMin.y) * kPixelsPerMetre);
        // 11 by 17 pixels, or 5.5 by 8.5 m, whichever way the bay faces; the test clips bars that
        // cross the picture's edge.
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                if (cx + dx >= 0 && cx + dx < w && cy + dy >= 0 && cy + dy < h) put(cx + dx, cy + dy, {1, 0.8f, 0.1f, 1});
    }
}

// Painted when first drawn: a headless run never pays for it.
std::shared_ptr<Texture> YardPicture(Vec2 worldMin, Vec2 worldMax) {
    // Painting happens after this returns, so the lambda holds worldMin by value.
    const int w = int((worldMax.x - worldMin.x) * kPixelsPerMetre), h = int((worldMax.y - worldMin.y) * kPixelsPerMetre);
    return Texture::Later(w, h, [=](Texture& tex) { PaintYard(tex, worldMin); });
}

// A small white marker picture, tinted by its element's colour: an upward arrowhead, or a round dot.
std::shared_ptr<Texture> Marker(bool arrow) {
    constexpr int n = 32;
    auto tex = Texture::Create(n, n, {0, 0, 0, 0});
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const float x = (float(px) + 0.5f) / n - 0.5f, yv = 0.5f - (float(py) + 0.5f) / n;  // y up
            // The arrow's tip is at y 0.45 and its half width grows to about 0.39 at y -0.42,
            // where the second test cuts a notch into the base. The dot's radius is the root of
            // 0.2, about 0.45 of the side.
            const bool in = arrow ? (yv > -0.42f && yv < 0.45f && std::fabs(x) < (0.45f - yv) * 0.45f &&
                                     !(yv < -0.1f && std::fabs(x) < (-0.1f - yv) * 0.9f))
                                  : x * x + yv * yv < 0.2f;
            if (!in) continue;
            uint8_t* p = &tex->pixels[(size_t(py) * n + size_t(px)) * 4];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    ++tex->version;
    return tex;
}

// A copy of the file's marker on the map, hidden until the minimap knows where it goes.
RectTransform* MarkerObject(Layout& ui, const char* name, GameObject* map, const std::shared_ptr<Texture>& tex) {
    GameObject* obj = ui.Copy(name, map, name);
    obj->GetComponent<Image>()->sprite = Sprite::FromTexture(tex);
    obj->SetActive(false);
    return obj->GetComponent<RectTransform>();
}

}  // namespace

GameObject* BuildMinimap(GameObject* canvas) {
    Layout ui = layouts::BuildLayout("minimap", canvas);
    GameObject* root = ui.Object("Minimap");
    auto* minimap = root->AddComponent<Minimap>();
    const y::Rect walls = y::Walls();
    minimap->worldMin = {walls.x0 - 2, walls.z0 - 2};
    minimap->worldMax = {walls.x1 + 2, walls.z1 + 2};
    minimap->frame = ui.Object("Frame");
    Image* map = ui.Get<Image>("Map");
    map->sprite = Sprite::FromTexture(YardPicture(minimap->worldMin, minimap->worldMax));
    minimap->map = map->rectTransform();
    const auto dot = Marker(false);
    for (int i = 0; i < 8; ++i) minimap->traffic.emplace_back(MarkerObject(ui, "Traffic", &map->gameObject(), dot));
    minimap->target = MarkerObject(ui, "Target", &map->gameObject(), dot);
    minimap->player = MarkerObject(ui, "Player", &map->gameObject(), Marker(true));
    ui.Finish({});
    return root;
}

void SetUpMinimapSwitch(Button* button, Text* label) {
    // The listener outlives this call, so it holds a Ref and tests it before writing to the label.
    Ref<Text> text(label);
    auto show = [text] {
        if (text) text->text = Minimap::Shown() ? "Map: On" : "Map: Off";
    };
    show();
    button->onClick.AddListener([show] {
        Minimap::SetShown(!Minimap::Shown());
        show();
    });
}

}  // namespace content
