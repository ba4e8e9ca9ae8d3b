/*
 * Start makes the coins and gives each a launch velocity; Update then moves, spins and fades them
 * by hand. One age_ serves the whole burst, so the coins fade together. They stay as invisible
 * images after lifetime, so whoever makes the burst has to destroy it.
 */
#include "game/menu/coin_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"

namespace game {

void CoinBurst::Start() {
    // Each coin has its own slice of the fan: with count 14, coin 0 leaves at 27 to 36 degrees and
    // coin 13 at 144 to 153.
    for (int i = 0; i < count; ++i) {
        auto* obj = engine::CreateObject("Coin", &gameObject());
        auto* rt = obj->AddComponent<engine::RectTransform>();
        rt->sizeDelta = {coinSize, coinSize};
        rt->SetAnchoredPosition({0, 0});
        auto* img = obj->AddComponent<engine::Image>();
        img->sprite = engine::Sprite("Coin");
        img->raycastTarget = false;
        // A fan opening upwards, a little uneven so no two bursts look alike.
        const float a = std::numbers::pi_v<float> * (0.15f + 0.7f * (float(i) + engine::Random::value()) / float(count));
        const float v = speed * engine::Random::Range(0.6f, 1.0f);
        coins_.push_back({img, {std::cos(a) * v, std::sin(a) * v}, 0.0f});
    }
}

void CoinBurst::Update() {
    const float dt = engine::Time::deltaTime();
    age_ += dt;
    const float alpha = std::clamp(1.0f - age_ / lifetime, 0.0f, 1.0f);
    for (Coin& c : coins_) {
        if (!c.image) continue;
        c.velocity.y -= gravity * dt;
        engine::Transform& t = c.image->transform();
        t.SetLocalPosition(t.localPosition() + engine::Vec3(c.velocity.x * dt, c.velocity.y * dt, 0));
        c.spin += 540.0f * dt;
        t.SetLocalEulerAngles({0, 0, c.spin});
        c.image->color.a = alpha;
    }
}

}  // namespace game
