#pragma once
// The way a car takes to a level's next target: the level's own route leg, or, when the car is
// not where that leg starts, a way planned through the yard's roads.
#include <vector>

#include "content/levels/level_data.h"

namespace content::levels {

// Leg `leg` (task i's bay for i < tasks, then the delivery point) from the car's place and
// heading; flat points. `arrowTarget`, when given and near the leg's end, becomes its end.
std::vector<engine::Vec3> WayFor(const LevelData& level, int leg, const engine::Vec3& carPos, float carYaw,
                                 const engine::Vec3* arrowTarget = nullptr);

}  // namespace content::levels
