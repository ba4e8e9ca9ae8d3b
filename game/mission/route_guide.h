#pragma once
// The way to the current target drawn on the road: chevrons from a little ahead of the car along
// the route, fading with distance, gone while the car is parked at a bay or delivered. The arrow
// above the car still points straight at the target; this shows the road that gets there.
#include <functional>
#include <vector>

#include "engine/core/engine.h"

namespace game {

class RouteGuide final : public engine::Component {
    WW_COMPONENT(RouteGuide)
public:
    // The way for leg `leg` (task i's bay for i below the level's task count, then the delivery
    // point) from the car's place and heading; the scene fills it in.
    std::function<std::vector<engine::Vec3>(int leg, const engine::Vec3& carPos, float carYaw)> wayFor;
    // Chevrons pointing +z, each with a material of its own (its alpha fades).
    std::vector<engine::Ref<engine::GameObject>> marks;
    float lead = 4.0f;     // metres ahead of the car to the first chevron
    float spacing = 4.5f;  // between chevrons
    float lift = 0.05f;    // above the road

    void LateUpdate() override;
    void RemapRefs(const engine::CloneMap& map) override;

    // The leg being shown (-1 none) and its points.
    int leg() const { return leg_; }
    const std::vector<engine::Vec3>& way() const { return way_; }
    // A place on the way `back` metres before the point of it nearest to `p`, and the heading
    // along it there (degrees, 0 = +z). False without a way.
    bool PoseBefore(const engine::Vec3& p, float back, engine::Vec3& pos, float& yaw) const;

private:
    int CurrentLeg() const;
    void Hide();
    float Nearest(const engine::Vec3& p, float from) const;  // arc length of the nearest point
    // The point at arc length `s`; `segment`, when given, is where to start looking (no further
    // than the stretch holding `s`) and is left at the stretch found.
    engine::Vec3 At(float s, engine::Vec3* direction, size_t* segment = nullptr) const;

    int leg_ = -1;
    std::vector<engine::Vec3> way_;
    std::vector<float> cum_;  // arc length at each point
    float progress_ = 0;      // arc length the car has reached, so a looping way never jumps back
};

}  // namespace game
