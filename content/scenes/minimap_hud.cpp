#include "content/scenes/minimap_hud.h"

#include <cmath>
#include <string>

#include "content/levels/yard.h"
#include "content/scenes/scene_registry.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"
#include "game/mission/minimap.h"

using namespace engine;
using namespace game;

namespace content {

namespace {

namespace y = content::yard;
namespace kit = engine::kit;

constexpr float kPixelsPerMetre = 2.0f;
constexpr Vec2 kMapSize{204, 150};

std::shared_ptr<Texture> YardPicture(Vec2 worldMin, Vec2 worldMax) {
    const int w = int((worldMax.x - worldMin.x) * kPixelsPerMetre), h = int((worldMax.y - worldMin.y) * kPixelsPerMetre);
    auto tex = Texture::Create(w, h, {0.2f, 0.36f, 0.16f, 0.9f});
    auto put = [&](int px, int py, Color c) {
        uint8_t* p = &tex->pixels[(size_t(h - 1 - py) * size_t(w) + size_t(px)) * 4];
        p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = uint8_t(c.a * 255);
    };
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const Vec3 at(worldMin.x + (float(px) + 0.5f) / kPixelsPerMetre, 0,
                          worldMin.y + (float(py) + 0.5f) / kPixelsPerMetre);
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
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                if (cx + dx >= 0 && cx + dx < w && cy + dy >= 0 && cy + dy < h) put(cx + dx, cy + dy, {1, 0.8f, 0.1f, 1});
    }
    ++tex->version;
    return tex;
}

// A small marker picture: an upward arrowhead, or a round dot.
std::shared_ptr<Texture> Marker(bool arrow, Color c) {
    constexpr int n = 32;
    auto tex = Texture::Create(n, n, {0, 0, 0, 0});
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const float x = (float(px) + 0.5f) / n - 0.5f, yv = 0.5f - (float(py) + 0.5f) / n;  // y up
            const bool in = arrow ? (yv > -0.42f && yv < 0.45f && std::fabs(x) < (0.45f - yv) * 0.45f &&
                                     !(yv < -0.1f && std::fabs(x) < (-0.1f - yv) * 0.9f))
                                  : x * x + yv * yv < 0.2f;
            if (!in) continue;
            uint8_t* p = &tex->pixels[(size_t(py) * n + size_t(px)) * 4];
            p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = 255;
        }
    ++tex->version;
    return tex;
}

// A picture made at run time, letting taps through.
Image* Picture(GameObject* parent, const std::string& name, const kit::Place& place, const std::shared_ptr<Texture>& tex) {
    Image* img = kit::AddIcon(parent, name, place, {});
    img->sprite = Sprite::FromTexture(tex);
    return img;
}

RectTransform* MarkerObject(const std::string& name, GameObject* map, const std::shared_ptr<Texture>& tex, float size) {
    Image* img = Picture(map, name, {{0, 0}, {size, size}}, tex);
    img->gameObject().SetActive(false);
    return img->rectTransform();
}

}  // namespace

GameObject* BuildMinimap(GameObject* canvas) {
    // The top-left corner, under the pause key.
    GameObject* root = kit::AddGroup(canvas, "Minimap", {{-640 + 14 + kMapSize.x / 2, 360 - 112 - kMapSize.y / 2}, kMapSize,
                                                          anchor::kTopLeft});
    auto* minimap = root->AddComponent<Minimap>();
    const y::Rect walls = y::Walls();
    minimap->worldMin = {walls.x0 - 2, walls.z0 - 2};
    minimap->worldMax = {walls.x1 + 2, walls.z1 + 2};
    GameObject* frame = &kit::AddIcon(root, "Frame", {{0, 0}, kMapSize + Vec2(8, 8)},
                                      {.picture = "RoundedPanel", .color = {0.06f, 0.07f, 0.09f, 0.8f}})->gameObject();
    GameObject* map = &Picture(frame, "Map", {{0, 0}, kMapSize}, YardPicture(minimap->worldMin, minimap->worldMax))->gameObject();
    minimap->frame = frame;
    minimap->map = map->GetComponent<RectTransform>();
    const auto trafficDot = Marker(false, {0.95f, 0.3f, 0.25f, 1});
    for (int i = 0; i < 8; ++i) minimap->traffic.emplace_back(MarkerObject("Traffic", map, trafficDot, 9));
    minimap->target = MarkerObject("Target", map, Marker(false, {1, 0.9f, 0.2f, 1}), 14);
    minimap->player = MarkerObject("Player", map, Marker(true, {0.3f, 0.85f, 1, 1}), 18);
    return root;
}

void AddMinimapSwitch(GameObject* popup, Vec2 position) {
    Button* button = kit::AddButton(popup, "MapSwitch", {position, {230, 60}}, {.color = {0.16f, 0.18f, 0.22f, 0.85f}});
    Text* label = kit::AddLabel(&button->gameObject(), "Label", {{0, 0}, {230, 60}}, {.fontSize = 24});
    label->raycastTarget = false;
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
