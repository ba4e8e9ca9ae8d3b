#include "content/scenes/splash_scene.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "content/scenes/layout_loader.h"
#include "content/scenes/pictures.h"
#include "content/scenes/promo_panels.h"
#include "content/scenes/scene_registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "game/core/splash.h"
#include "game/core/splash_ui.h"
#include "game/services/ads_manager.h"
#include "game/services/load_xml.h"

using namespace game;

namespace content {

namespace {

using engine::Color;
using engine::Vec2;
using namespace pictures;
namespace kit = engine::kit;

constexpr char kBackground[] = "splash_background";
constexpr char kEmblem[] = "splash_logo";
constexpr Color kAsphalt{0.22f, 0.23f, 0.26f, 1};

Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A dusk sky over the yard, and a road running to the horizon.
Color PaintBackground(Vec2 p, Vec2 size) {
    const float horizon = size.y * 0.08f;  // below the middle (y grows down)
    if (p.y < horizon) {
        const float t = (p.y + size.y * 0.5f) / (horizon + size.y * 0.5f);
        Color c = Mix({0.06f, 0.08f, 0.2f, 1}, {0.95f, 0.5f, 0.22f, 1}, t * t);
        // Low hills against the sky.
        const float hill = horizon - 14 - 10 * std::sin(p.x * 0.02f) - 6 * std::sin(p.x * 0.051f + 1);
        return Over(c, {0.12f, 0.1f, 0.14f, 1}, Coverage(hill - p.y));
    }
    const float depth = (p.y - horizon) / (size.y * 0.5f - horizon);  // 0 at the horizon, 1 at the bottom
    Color c = Mix({0.16f, 0.13f, 0.14f, 1}, {0.09f, 0.1f, 0.1f, 1}, depth);
    const float halfRoad = 6 + depth * size.x * 0.34f;
    c = Over(c, kAsphalt, Coverage(std::fabs(p.x) - halfRoad));
    c = Over(c, {0.92f, 0.92f, 0.9f, 1}, Coverage(std::fabs(std::fabs(p.x) - halfRoad * 0.94f) - (0.5f + depth * 3)));
    // Centre dashes, closer together near the horizon.
    if (std::fmod(std::sqrt(depth) * 12.0f, 1.0f) < 0.5f)
        c = Over(c, {1.0f, 0.8f, 0.15f, 1}, Coverage(std::fabs(p.x) - (0.5f + depth * 5)));
    return c;
}

// The emblem: a wrench laid across a road on an orange badge.
Color PaintEmblem(Vec2 p, Color rim) {
    const float badge = glm::length(p) - 120;
    Color c = Over(Color::Clear(), {0.1f, 0.12f, 0.16f, 1}, Coverage(badge));
    c = Over(c, rim, Coverage(std::fabs(badge + 5) - 5));
    // The road: a strip narrowing to the top, inside the badge.
    const float halfRoad = 22 + (p.y + 110) * 0.25f;
    const float road = std::max(std::fabs(p.x) - halfRoad, badge + 12);
    c = Over(c, kAsphalt, Coverage(road));
    if (std::fmod(p.y + 200, 36.0f) < 18) c = Over(c, {1, 0.82f, 0.2f, 1}, Coverage(std::max(std::fabs(p.x) - 3, badge + 12)));
    // The wrench, corner to corner: shaft, open jaw at the top right, ring at the bottom left.
    const Vec2 a{58, -58}, b{-58, 58}, dir = glm::normalize(a - b);
    const float shaft = Segment(p, a, b) - 12;
    const float head = glm::length(p - a) - 32;
    const Vec2 q = p - (a + dir * 18.0f);
    const Vec2 local{glm::dot(q, dir), glm::dot(q, Vec2(-dir.y, dir.x))};
    const float jaw = RoundRect(local, {22, 12}, 2);
    const float ring = std::max(glm::length(p - b) - 26, -(glm::length(p - b) - 11));
    const float wrench = std::min(std::max(std::min(shaft, head), -jaw), ring);
    c = Over(c, {0, 0, 0, 0.45f}, Coverage(wrench - 3));  // a soft edge so it reads on the road
    c = Over(c, {0.86f, 0.88f, 0.92f, 1}, Coverage(wrench));
    c = Over(c, {1, 1, 1, 0.6f}, Coverage(std::fabs(wrench + 4) - 1));
    return c;
}

constexpr Vec2 kBackgroundSize{640, 360};
constexpr int kEmblemSide = 256;

// Pixel centres as the painter takes them: origin in the middle.
Color Background(Vec2 p) { return PaintBackground(p - kBackgroundSize * 0.5f, kBackgroundSize); }

// The background (most of the splash's pixels, and needing no colour from the game's files) being
// painted on a worker; taken, once, by the next splash built.
std::shared_future<std::shared_ptr<engine::Texture>>& BackgroundAhead() {
    static std::shared_future<std::shared_ptr<engine::Texture>> painted;
    return painted;
}

void PaintSplashPictures() {
    const int bw = int(kBackgroundSize.x), bh = int(kBackgroundSize.y);
    if (auto painted = std::exchange(BackgroundAhead(), {}); painted.valid()) {
        // Drawn as if painted on first draw, with the worker's pixels (waiting for them if need be).
        engine::SpriteLibrary::Register(
            kBackground, engine::Texture::Later(bw, bh, [painted](engine::Texture& t) { t.pixels = painted.get()->pixels; }));
    } else {
        engine::SpriteLibrary::Register(kBackground, engine::Texture::PaintLater(bw, bh, Background));
    }
    Register(kEmblem, kEmblemSide, kEmblemSide, [rim = engine::kit::Colour("orange")](Vec2 p) { return PaintEmblem(p, rim); });
}

}  // namespace

void BuildSplashScene() {
    CreateSoundControllerObject();
    // The advertising facade lives from the first scene on; later copies stand down.
    engine::CreateObject("AdsManager")->AddComponent<AdsManager>()->testMode = true;
    engine::CreateObject("LoadXML")->AddComponent<LoadXML>();  // once per start of the game
    CreateMoreGamesLoader();

    engine::GameObject* canvas = kit::AddCanvas("SplashCanvas");
    PaintSplashPictures();
    layouts::Layout ui = layouts::BuildLayout("splash", canvas);
    ui.Get<engine::Image>("Background")->rectTransform()->ignoreSafeArea = true;
    engine::GameObject* logo = ui.Object("SplashImage");
    auto* grow = logo->AddComponent<engine::TweenScale>();
    grow->from = {1, 1, 1};
    grow->to = {1.15f, 1.15f, 1};
    grow->duration = 0.6f;
    grow->ease = engine::Ease::OutBack;
    grow->SetEnabled(false);  // the timed sequence switches it on
    // The whole screen is the tap target, drawn clear over the rest.
    ui.Get<engine::Button>("TapArea")->transition = engine::ButtonTransition::None;

    auto* flow = engine::CreateObject("SplashFlow");
    flow->AddComponent<Splash>()->splashImage = logo;
    auto* splash = flow->AddComponent<SplashUI>();
    splash->hideObj = {ui.Object("TapHint")};
    splash->Loading_txt = ui.Get<engine::Text>("Loading_txt");
    engine::Component* targets[] = {splash};
    ui.Finish(targets);
}

void StartPaintingSplash() {
    if (BackgroundAhead().valid()) return;
    BackgroundAhead() = std::async(std::launch::async, [] {
                            auto tex = engine::Texture::PaintLater(int(kBackgroundSize.x), int(kBackgroundSize.y), Background);
                            tex->Paint();
                            return tex;
                        }).share();
}

}  // namespace content
