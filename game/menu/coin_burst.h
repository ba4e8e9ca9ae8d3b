#pragma once
// A burst of coins thrown up from an interface object, falling and fading: the payout effect of
// the bonus popups. The coins are images made on start, children of the burst's object.
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class CoinBurst final : public engine::Component {
    WW_COMPONENT(CoinBurst)
public:
    int count = 14;
    float coinSize = 34.0f;    // reference units
    float speed = 420.0f;      // initial speed, reference units per second
    float gravity = 1100.0f;   // reference units per second squared
    float lifetime = 1.4f;     // seconds until a coin has faded out

    void Start() override;
    void Update() override;

private:
    struct Coin {
        engine::Ref<engine::Image> image;
        engine::Vec2 velocity;
        float spin = 0.0f;  // degrees
    };
    std::vector<Coin> coins_;
    float age_ = 0.0f;
};

}  // namespace game
