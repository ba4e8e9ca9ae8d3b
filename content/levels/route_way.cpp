#include "content/levels/route_way.h"

#include "content/levels/yard.h"

namespace content::levels {

using engine::Vec3;

namespace {
Vec3 Flat(const Vec3& v) { return {v.x, 0, v.z}; }
}  // namespace

std::vector<Vec3> WayFor(const LevelData& level, int leg, const Vec3& carPos, float carYaw, const Vec3* arrowTarget) {
    std::vector<Vec3> pts;
    if (leg >= 0 && leg < int(level.route.size())) pts = level.route[size_t(leg)];
    if (!pts.empty() && glm::length(Flat(pts.front() - carPos)) > 8.0f) {
        // Not where the level expects the car (the second car keeps its own place): plan.
        namespace y = content::yard;
        const auto& graph = y::RoadGraph::Get();
        std::vector<y::Stretch> way;
        if (leg < level.tasks)
            way = graph.PlanToBay(carPos, carYaw, leg);
        else
            for (const y::DeliveryPad& pad : y::DeliveryPads())
                if (glm::length(Flat(pad.position - level.delivery.position)) < 0.5f) way = graph.PlanToPad(carPos, carYaw, pad);
        if (!way.empty()) pts = y::ToPolyline(way, &carPos);
    }
    // The arrow has the last word on where the leg ends.
    if (arrowTarget && !pts.empty() && glm::length(Flat(*arrowTarget - pts.back())) < 6.0f)
        pts.back() = Flat(*arrowTarget);
    return pts;
}

}  // namespace content::levels
