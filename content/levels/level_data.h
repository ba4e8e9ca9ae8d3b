#pragma once
// What one mission level holds: its tasks, its route, and what lies along it.
// Positions are on the ground (y = 0) in yard coordinates: x east, z north, metres.
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace content::levels {

// A thing with a place and a heading (yaw in degrees, 0 = north, 90 = east).
struct Placed {
    engine::Vec3 position{0, 0, 0};
    float yaw = 0;
};

enum class HurdleKind { Cone, Barrier, ParkedCar, Crates };
const char* HurdleKindName(HurdleKind k);

struct Hurdle {
    HurdleKind kind = HurdleKind::Cone;
    engine::Vec3 position{0, 0, 0};
    float yaw = 0;
};

struct TrafficRoute {
    std::vector<engine::Vec3> path;  // waypoints in travel order
    float speed = 5;                 // m/s
    float start = 0;                 // metres along the path where the vehicle begins
    bool loop = true;
};

struct LevelData {
    int mode = 1;   // 1 to 3
    int level = 1;  // 1 to 10
    int tasks = 1;  // 1 to 5: the first `tasks` bays in their fixed order
    // route[i] for i < tasks leads to bay i's ring; route[tasks] leads to the delivery point.
    // Leg 0 starts at the mode's start point, leg i > 0 where bay i - 1 leaves the car.
    std::vector<std::vector<engine::Vec3>> route;
    std::vector<Placed> rings;  // green guide rings, facing along the route
    std::vector<engine::Vec3> stars;
    std::vector<Hurdle> hurdles;
    std::vector<TrafficRoute> traffic;
    Placed delivery;
    std::string source;  // file it came from, or "generated"
};

}  // namespace content::levels
