#pragma once
// The yard from above in a corner of the mission HUD, north up: the player's car and its heading,
// the current target and the traffic, over a picture of the roads and bays. A switch in the
// settings popup hides it; the choice is stored.
#include <vector>

#include "engine/core/engine.h"

namespace engine {
class RectTransform;
}

namespace game {

class Minimap final : public engine::Component {
    WW_COMPONENT(Minimap)
public:
    engine::Vec2 worldMin{-95, -70}, worldMax{95, 70};  // the x and z the picture covers
    engine::Ref<engine::GameObject> frame;              // what the switch shows or hides
    engine::Ref<engine::RectTransform> map;             // the picture; the markers are its children
    engine::Ref<engine::RectTransform> player, target;
    std::vector<engine::Ref<engine::RectTransform>> traffic;  // as many as there may be cars

    static bool Shown();
    static void SetShown(bool on);

    void LateUpdate() override;
    void RemapRefs(const engine::CloneMap& map) override;

    // Where a world point falls on the picture, in its local units (centre 0, 0).
    engine::Vec2 OnMap(const engine::Vec3& world) const;

private:
    engine::Vec2 OnMap(const engine::Vec3& world, engine::Vec2 mapSize) const;
};

}  // namespace game
