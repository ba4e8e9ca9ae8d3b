#pragma once
// The workshop yard's layout: roads, service lanes, bays, buildings, start points and delivery
// pads, plus a planner over the road network, all read from content/levels/yard.json
// (yard_file.h). The scene is built from these numbers and
// the level files are checked against them, so there is one source for both.
//
// Coordinates: x east, z north, metres, ground at y = 0. Yaw in degrees: 0 north, 90 east.
// Traffic keeps to the right: a road's two lanes sit laneOffset either side of its centreline.
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace content::yard {

using engine::Vec3;

struct Rect {
    float x0, z0, x1, z1;
    bool Contains(float x, float z, float margin = 0) const {
        return x >= x0 + margin && x <= x1 - margin && z >= z0 + margin && z <= z1 - margin;
    }
    Vec3 Center() const { return {(x0 + x1) * 0.5f, 0, (z0 + z1) * 0.5f}; }
    Vec3 Size() const { return {x1 - x0, 0, z1 - z0}; }
    bool operator==(const Rect&) const = default;
};

// The road grid: two-way roads across the whole yard, meeting at every crossing.
struct RoadGrid {
    std::vector<float> streetsX;  // north-south streets, west to east
    std::vector<float> avenuesZ;  // east-west avenues, south to north
    float halfWidth = 5.0f;       // centreline to kerb
    float laneOffset = 2.5f;      // centreline to a lane's middle
};
const RoadGrid& Roads();
// The yard's outer walls (their inner faces).
Rect Walls();

// Ground a car may drive on. `margin` shrinks every area (keep a body's half width inside).
std::span<const Rect> PavedAreas();
bool IsPaved(const Vec3& p, float margin = 0);
// The customer lot, laid in concrete (one of the paved areas).
Rect CustomerLot();
// Loose gravel aprons behind the buildings (not paved: the route never needs them).
std::span<const Rect> GravelAreas();
// Solid footprints: buildings, bay side walls, kerbed islands. Nothing is placed or driven there.
std::span<const Rect> SolidFootprints();
bool IsSolid(const Vec3& p, float margin = 0);

enum BayIndex { kPaint = 0, kWash = 1, kLift = 2, kOil = 3, kEngine = 4, kBayCount = 5 };

// A drive-through bay across one of the blocks.
struct BayPlace {
    std::string ringName;  // the trigger the player car reacts to
    std::string label;     // sign over the entrance
    float laneX = 0;       // lane centreline
    float zIn = 0, zOut = 0;  // where the lane leaves and joins the roads (on the road centrelines)
    float yaw = 0;         // direction of travel through the bay
    Vec3 anchor{0, 0, 0};  // where the car is parked: the ring's centre
    Rect building{0, 0, 0, 0};  // outer walls (the lane runs through it)
};
const BayPlace& Bay(int task);

struct StartPlace {
    Vec3 position;
    float yaw;
};
// Start point of a mission mode (1 to 3); anything else gives mode 1's.
StartPlace Start(int mode);

// Where customers wait for their cars; each level delivers to one of these.
struct DeliveryPad {
    Vec3 position;
    Vec3 access;  // the point on a road centreline the pad is reached from
};
std::span<const DeliveryPad> DeliveryPads();

// Where the second car waits in the yard while another is driven.
StartPlace SecondCarSpot();

// Parked cars that belong to the yard itself (the customer lot's back row). They are hurdles.
std::span<const StartPlace> YardParkedCars();

Vec3 Dir(float yawDegrees);  // unit vector on the ground
float YawOf(const Vec3& d);  // 0..360

// ---- route planning ----

// A stretch of a route: from a to b along a centreline, kept `offset` metres to the right of it.
struct Stretch {
    Vec3 a, b;
    float offset;
};

// Roads are two-way with right-hand lanes; bay lanes are one-way through their bay.
class RoadGraph {
public:
    RoadGraph();
    static const RoadGraph& Get();

    // Shortest drivable way from a place on a road or bay lane, heading `yaw`, to node `goal`,
    // never turning back on itself. Empty when there is none.
    std::vector<Stretch> Plan(const Vec3& from, float yaw, const Vec3& goal, const Vec3* via = nullptr) const;
    // The stretches that end at bay `task`'s anchor (entering its lane) or at a delivery pad.
    std::vector<Stretch> PlanToBay(const Vec3& from, float yaw, int task, const Vec3* via = nullptr) const;
    std::vector<Stretch> PlanToPad(const Vec3& from, float yaw, const DeliveryPad& pad,
                                   const Vec3* via = nullptr) const;
    // Where the leg that leaves bay `task` starts: the anchor, heading along the lane.
    static StartPlace LeaveBay(int task);
    std::span<const Vec3> Intersections() const { return intersections_; }

    struct Edge {
        int from, to;
        float offset;  // lane offset to the right of travel
    };
    const std::vector<Vec3>& nodes() const { return nodes_; }
    const std::vector<Edge>& edges() const { return edges_; }
    int NodeAt(const Vec3& p) const;  // -1 when no node sits there

private:
    int AddNode(const Vec3& p);
    std::vector<Stretch> Search(int startEdge, int goal) const;
    int EdgeAhead(const Vec3& from, float yaw, float* along) const;
    std::vector<Vec3> nodes_;
    std::vector<Edge> edges_;
    std::vector<bool> terminal_;  // bay anchors and delivery pads
    std::vector<Vec3> intersections_;
};

// Turns stretches into the points a car drives through: corners where consecutive offset lines
// meet, then the end of the last stretch.
std::vector<Vec3> ToPolyline(const std::vector<Stretch>& stretches, const Vec3* startPoint = nullptr);
float PolylineLength(const std::vector<Vec3>& pts);
// Distance on the ground from p to the polyline.
float DistanceToPolyline(const Vec3& p, const std::vector<Vec3>& pts);

}  // namespace content::yard
