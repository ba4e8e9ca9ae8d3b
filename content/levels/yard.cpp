/*
 * Turns the parsed yard layout into ground tests, start places and routes. Paved and solid
 * rectangle lists are built once from the layout, and a point counts as drivable when it lies on
 * the first and clear of the second. The road graph is also built once: grid crossings, lane ends
 * and pad accesses become nodes, and directed edges join them. A plan picks the edge under the
 * car, searches from edge to edge, and returns centreline stretches with a lane offset. ToPolyline
 * then shifts those stretches sideways and joins them into the points to drive through.
 */
#include "content/levels/yard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "content/levels/yard_file.h"

namespace content::yard {

namespace {

constexpr float kBayWall = 0.6f;  // thickness of a bay's side walls
constexpr float kBayHalfWidth = 5.0f;

const std::vector<BayPlace>& Bays() { return Layout().bays; }

// The grid is read through Roads(), so front() and back() have a street to work on even when the
// layout has none. Both lists must run in ascending order, or the rectangles come out inverted and
// contain nothing.
std::vector<Rect> MakePaved() {
    std::vector<Rect> r;
    // Each road runs the length of the grid, out to the far kerb of the last road across it.
    const RoadGrid& g = Roads();
    const float hw = g.halfWidth;
    for (float z : g.avenuesZ) r.push_back({g.streetsX.front() - hw, z - hw, g.streetsX.back() + hw, z + hw});
    for (float x : g.streetsX) r.push_back({x - hw, g.avenuesZ.front() - hw, x + hw, g.avenuesZ.back() + hw});
    for (const BayPlace& b : Bays()) {
        // A lane may run north or south, so zIn can be the larger value; Rect needs its low edge
        // first.
        float z0 = std::min(b.zIn, b.zOut), z1 = std::max(b.zIn, b.zOut);
        // 4.4 is kBayHalfWidth less kBayWall (5.0 - 0.6), so the paving stops at the inner faces
        // of the side walls. Change the three together.
        r.push_back({b.laneX - 4.4f, z0, b.laneX + 4.4f, z1});
    }
    r.insert(r.end(), Layout().paved.begin(), Layout().paved.end());
    return r;
}

// Only the two side walls of a bay are solid, which leaves the lane open at both ends. With laneX
// 20 the walls cover x 15 to 15.6 and 24.4 to 25.
std::vector<Rect> MakeSolid() {
    std::vector<Rect> r;
    for (const BayPlace& b : Bays()) {
        float x = b.laneX;
        r.push_back({x - kBayHalfWidth, b.building.z0, x - kBayHalfWidth + kBayWall, b.building.z1});
        r.push_back({x + kBayHalfWidth - kBayWall, b.building.z0, x + kBayHalfWidth, b.building.z1});
    }
    r.insert(r.end(), Layout().buildings.begin(), Layout().buildings.end());
    return r;
}

// Ground-plane cross product. With a unit vector as `a`, its absolute value is the distance of `b`
// from the line along `a`, and it is near zero when two directions are parallel.
float Cross2(const Vec3& a, const Vec3& b) { return a.x * b.z - a.z * b.x; }
// North (0, 0, 1) gives east (1, 0, 0). Since right is relative to travel, one positive offset
// puts the two directions of a road in opposite lanes.
Vec3 RightOf(const Vec3& d) { return {d.z, 0, -d.x}; }

}  // namespace

const RoadGrid& Roads() {
    static const RoadGrid fallback{{0, 1}, {0, 1}, 0.4f, 0.2f};  // only when even the built-in yard cannot be read
    return Layout().roads.streetsX.empty() ? fallback : Layout().roads;
}

Rect Walls() { return Layout().walls; }

StartPlace SecondCarSpot() { return Layout().secondCar; }

std::span<const Rect> PavedAreas() {
    static const std::vector<Rect> r = MakePaved();
    return r;
}

std::span<const Rect> GravelAreas() { return Layout().gravel; }

// The lot is whichever rectangle comes first in the layout's own paved list, so the order of that
// list matters.
Rect CustomerLot() { return Layout().paved.empty() ? Rect{0, 0, 0, 0} : Layout().paved.front(); }

std::span<const Rect> SolidFootprints() {
    static const std::vector<Rect> r = MakeSolid();
    return r;
}

bool IsPaved(const Vec3& p, float margin) {
    // Areas meet edge to edge, so test the point and four around it, each in any area.
    auto inAny = [](float x, float z) {
        for (const Rect& r : PavedAreas())
            if (r.Contains(x, z)) return true;
        return false;
    };
    // Shrinking each area by the margin would reject a point on the seam between two areas, though
    // the ground there is continuous. Probing to each side lets the neighbouring area answer for
    // its part.
    if (!inAny(p.x, p.z) || !inAny(p.x + margin, p.z) || !inAny(p.x - margin, p.z) ||
        !inAny(p.x, p.z + margin) || !inAny(p.x, p.z - margin))
        return false;
    // A negative margin grows the footprints: with margin 1, a wall starting at x = 10 already
    // blocks a point at x = 9.5.
    return !IsSolid(p, -margin);
}

bool IsSolid(const Vec3& p, float margin) {
    for (const Rect& r : SolidFootprints())
        if (r.Contains(p.x, p.z, margin)) return true;
    return false;
}

const BayPlace& Bay(int task) {
    static const BayPlace none;  // only when even the built-in yard cannot be read
    return Bays().empty() ? none : Bays()[size_t(std::clamp(task, 0, int(Bays().size()) - 1))];
}

StartPlace Start(int mode) {
    const std::vector<StartPlace>& starts = Layout().starts;
    if (starts.empty()) return {{0, 0, 0}, 0};
    return starts[size_t(std::clamp(mode - 1, 0, int(starts.size()) - 1))];
}

std::span<const DeliveryPad> DeliveryPads() { return Layout().pads; }
std::span<const StartPlace> YardParkedCars() { return Layout().lotCars; }

Vec3 Dir(float yaw) {
    float r = yaw * engine::kDeg2Rad;
    return {std::sin(r), 0, std::cos(r)};
}

// Inverse of Dir. West (-1, 0, 0) comes out of atan2 as -90 and is returned as 270.
float YawOf(const Vec3& d) {
    float y = std::atan2(d.x, d.z) * engine::kRad2Deg;
    return y < 0 ? y + 360.0f : y;
}

// ---- road graph ----

RoadGraph::RoadGraph() {
    const RoadGrid& g = Roads();
    for (float x : g.streetsX)
        for (float z : g.avenuesZ) intersections_.push_back({x, 0, z});
    for (const Vec3& p : intersections_) AddNode(p);
    for (const BayPlace& b : Bays()) {
        AddNode({b.laneX, 0, b.zIn});
        AddNode({b.laneX, 0, b.zOut});
    }
    for (const DeliveryPad& p : Layout().pads) AddNode(p.access);

    // Roads: consecutive nodes along each grid line, both ways.
    auto connectLine = [&](bool alongX, float fixed) {
        std::vector<int> on;
        for (int i = 0; i < int(nodes_.size()); ++i) {
            const Vec3& n = nodes_[size_t(i)];
            if (std::fabs((alongX ? n.z : n.x) - fixed) < 0.01f) on.push_back(i);
        }
        std::sort(on.begin(), on.end(), [&](int a, int b) {
            return alongX ? nodes_[size_t(a)].x < nodes_[size_t(b)].x : nodes_[size_t(a)].z < nodes_[size_t(b)].z;
        });
        // Linking neighbours only keeps edges from overlapping. Nodes at x = 0, 15 and 40 on an
        // avenue give 0-15 and 15-40, each in both directions.
        for (size_t k = 0; k + 1 < on.size(); ++k) {
            edges_.push_back({on[k], on[k + 1], g.laneOffset});
            edges_.push_back({on[k + 1], on[k], g.laneOffset});
        }
    };
    for (float z : g.avenuesZ) connectLine(true, z);
    for (float x : g.streetsX) connectLine(false, x);

    // Bay lanes: one way, through the anchor.
    for (const BayPlace& b : Bays()) {
        int in = NodeAt({b.laneX, 0, b.zIn}), out = NodeAt({b.laneX, 0, b.zOut});
        int anchor = AddNode(b.anchor);
        // New nodes since the last resize default to false; only the anchor is then marked as a
        // place routes may not pass through.
        terminal_.resize(nodes_.size(), false);
        terminal_[size_t(anchor)] = true;
        edges_.push_back({in, anchor, 0});
        edges_.push_back({anchor, out, 0});
    }
    for (const DeliveryPad& p : Layout().pads) {
        int pad = AddNode(p.position);
        terminal_.resize(nodes_.size(), false);
        terminal_[size_t(pad)] = true;
        // There is no edge back out of the pad, so a route can end there but not continue.
        edges_.push_back({NodeAt(p.access), pad, 0});
    }
}

const RoadGraph& RoadGraph::Get() {
    static const RoadGraph g;
    return g;
}

int RoadGraph::NodeAt(const Vec3& p) const {
    for (int i = 0; i < int(nodes_.size()); ++i) {
        const Vec3& n = nodes_[size_t(i)];
        if (std::fabs(n.x - p.x) < 0.01f && std::fabs(n.z - p.z) < 0.01f) return i;
    }
    return -1;
}

// Nodes within 1 cm are merged, so a lane end that falls on a crossing reuses the crossing's node.
// Height is dropped.
int RoadGraph::AddNode(const Vec3& p) {
    int at = NodeAt(p);
    if (at >= 0) return at;
    nodes_.push_back({p.x, 0, p.z});
    return int(nodes_.size()) - 1;
}

// Finds the edge the car is on: roughly aligned with its heading (a dot of 0.7 is about 45
// degrees), within the road's width plus half a metre, and nearest by sideways distance. The
// heading test is what separates the two directions of one road, whose centreline is the same.
// Returns -1 when nothing fits.
int RoadGraph::EdgeAhead(const Vec3& from, float yaw, float* along) const {
    Vec3 want = Dir(yaw);
    int best = -1;
    float bestScore = std::numeric_limits<float>::max();
    for (int i = 0; i < int(edges_.size()); ++i) {
        const Vec3& a = nodes_[size_t(edges_[size_t(i)].from)];
        const Vec3& b = nodes_[size_t(edges_[size_t(i)].to)];
        Vec3 ab = b - a;
        float len = glm::length(ab);
        if (len < 1e-3f) continue;
        Vec3 d = ab / len;
        if (glm::dot(d, want) < 0.7f) continue;
        float t = glm::dot(from - a, d);
        // The window is shifted back half a metre so consecutive edges hand over without a gap: on
        // edges 0-40 and 40-80, the second takes over at 39.5. It also leaves at least half a
        // metre of the chosen edge, so the first stretch has a direction.
        if (t < -0.5f || t > len - 0.5f) continue;  // must have some of the edge still ahead
        float lateral = std::fabs(Cross2(d, from - a));
        if (lateral > Roads().halfWidth + 0.5f) continue;
        if (lateral < bestScore) {
            bestScore = lateral;
            best = i;
            if (along) *along = t;
        }
    }
    return best;
}

// Searching by edge rather than node lets the cost of a turn and the U-turn ban depend on how a
// node was reached. The result leaves out the start edge, so it is empty both when the goal is
// unreachable and when the start edge already ends there; Plan checks the latter first.
std::vector<Stretch> RoadGraph::Search(int startEdge, int goal) const {
    // Dijkstra over edges (a state is "arrived at edge.to along this edge"), no U-turns.
    const size_t n = edges_.size();
    std::vector<float> cost(n, std::numeric_limits<float>::max());
    std::vector<int> prev(n, -1);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    // The start edge costs nothing because every candidate route shares it.
    cost[size_t(startEdge)] = 0;
    open.push({0, startEdge});
    int found = -1;
    while (!open.empty()) {
        auto [c, e] = open.top();
        open.pop();
        // Entries are not updated in the queue when a cheaper way is found, so outdated ones are
        // dropped here.
        if (c > cost[size_t(e)]) continue;
        const Edge& cur = edges_[size_t(e)];
        if (cur.to == goal) {
            found = e;
            break;
        }
        Vec3 dCur = glm::normalize(nodes_[size_t(cur.to)] - nodes_[size_t(cur.from)]);
        for (int f = 0; f < int(n); ++f) {
            const Edge& nx = edges_[size_t(f)];
            if (nx.from != cur.to || nx.to == cur.from) continue;
            // Bays and pads are ends of a journey, never short cuts.
            if (nx.to != goal && size_t(nx.to) < terminal_.size() && terminal_[size_t(nx.to)]) continue;
            Vec3 seg = nodes_[size_t(nx.to)] - nodes_[size_t(nx.from)];
            float len = glm::length(seg);
            // A bend sharper than about 26 degrees counts as 8 extra metres. A straight 100 m way
            // therefore beats a 95 m way with one turn, which costs 103.
            float turn = glm::dot(dCur, seg / len) < 0.9f ? 8.0f : 0.0f;
            float nc = c + len + turn;
            if (nc < cost[size_t(f)]) {
                cost[size_t(f)] = nc;
                prev[size_t(f)] = e;
                open.push({nc, f});
            }
        }
    }
    std::vector<Stretch> out;
    if (found < 0) return out;
    for (int e = found; e >= 0 && e != startEdge; e = prev[size_t(e)]) {
        const Edge& ed = edges_[size_t(e)];
        out.push_back({nodes_[size_t(ed.from)], nodes_[size_t(ed.to)], ed.offset});
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<Stretch> RoadGraph::Plan(const Vec3& from, float yaw, const Vec3& goalPos, const Vec3* via) const {
    float along = 0;
    int start = EdgeAhead(from, yaw, &along);
    int goal = NodeAt(goalPos);
    if (start < 0 || goal < 0) return {};
    const Edge& se = edges_[size_t(start)];
    std::vector<Stretch> out;
    Vec3 a = nodes_[size_t(se.from)], b = nodes_[size_t(se.to)];
    // The first stretch starts level with the car, not at the edge's node: 20 m along a 60 m edge,
    // 40 m remain. The point lies on the centreline; the lane offset is applied later by
    // ToPolyline.
    out.push_back({a + glm::normalize(b - a) * along, b, se.offset});
    if (se.to == goal) return out;
    int from_edge = start;
    if (via) {
        int v = NodeAt(*via);
        if (v < 0) return {};
        // When the current edge already ends at the via node, there is nothing to search and the
        // route continues from the start edge.
        if (v != se.to) {
            auto part = Search(from_edge, v);
            if (part.empty()) return {};
            out.insert(out.end(), part.begin(), part.end());
            // Continue from the edge that arrived at the via node.
            for (int i = 0; i < int(edges_.size()); ++i) {
                const Edge& ed = edges_[size_t(i)];
                // Exact comparison works because Search copied both ends straight from nodes_.
                // Resuming from the arriving edge keeps the U-turn ban in force at the via node.
                if (nodes_[size_t(ed.from)] == part.back().a && nodes_[size_t(ed.to)] == part.back().b) {
                    from_edge = i;
                    break;
                }
            }
        }
    }
    auto rest = Search(from_edge, goal);
    if (rest.empty()) return {};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<Stretch> RoadGraph::PlanToBay(const Vec3& from, float yaw, int task, const Vec3* via) const {
    return Plan(from, yaw, Bay(task).anchor, via);
}

std::vector<Stretch> RoadGraph::PlanToPad(const Vec3& from, float yaw, const DeliveryPad& pad, const Vec3* via) const {
    return Plan(from, yaw, pad.position, via);
}

StartPlace RoadGraph::LeaveBay(int task) {
    const BayPlace& b = Bay(task);
    return {b.anchor, b.yaw};
}

// ---- polylines ----

std::vector<Vec3> ToPolyline(const std::vector<Stretch>& s, const Vec3* startPoint) {
    std::vector<Vec3> pts;
    if (s.empty()) return pts;
    auto dirOf = [](const Stretch& st) { return glm::normalize(st.b - st.a); };
    Vec3 d0 = dirOf(s[0]);
    pts.push_back(startPoint ? Vec3(startPoint->x, 0, startPoint->z) : s[0].a + RightOf(d0) * s[0].offset);
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        Vec3 d1 = dirOf(s[i]), d2 = dirOf(s[i + 1]);
        Vec3 p1 = s[i].a + RightOf(d1) * s[i].offset;
        Vec3 p2 = s[i + 1].a + RightOf(d2) * s[i + 1].offset;
        float den = Cross2(d1, d2);
        if (std::fabs(den) < 1e-3f) {
            // Straight on; where the offset changes (road into a bay lane) keep both ends.
            Vec3 e1 = s[i].b + RightOf(d1) * s[i].offset;
            pts.push_back(e1);
            if (glm::length(p2 - e1) > 0.05f) pts.push_back(p2);
            continue;
        }
        // Distance along the first lane line to where it meets the second. Going north on x = 0
        // and then east on z = 50, both offset 2.5, the lines start at (2.5, 0) and (0, 47.5); t
        // is 47.5 and the corner is (2.5, 47.5).
        float t = Cross2(p2 - p1, d2) / den;
        pts.push_back(p1 + d1 * t);
    }
    const Stretch& last = s.back();
    pts.push_back(last.b + RightOf(dirOf(last)) * last.offset);
    // Drop repeats and the points in the middle of straight runs.
    std::vector<Vec3> out;
    for (const Vec3& p : pts) {
        if (!out.empty() && glm::length(p - out.back()) <= 0.05f) continue;
        if (out.size() >= 2) {
            Vec3 d1 = out.back() - out[out.size() - 2], d2 = p - out.back();
            // The dot test limits merging to points that carry on forwards; a run that doubles
            // back is also parallel, but its turning point has to stay.
            if (std::fabs(Cross2(glm::normalize(d1), glm::normalize(d2))) < 1e-4f && glm::dot(d1, d2) > 0)
                out.back() = p;
            else
                out.push_back(p);
            continue;
        }
        out.push_back(p);
    }
    return out;
}

float PolylineLength(const std::vector<Vec3>& pts) {
    float len = 0;
    for (size_t i = 1; i < pts.size(); ++i) len += glm::length(pts[i] - pts[i - 1]);
    return len;
}

// Without points the distance is the largest float, so a "close enough" test fails rather than
// passes.
float DistanceToPolyline(const Vec3& p, const std::vector<Vec3>& pts) {
    Vec3 q{p.x, 0, p.z};
    if (pts.empty()) return std::numeric_limits<float>::max();
    if (pts.size() == 1) return glm::length(q - Vec3(pts[0].x, 0, pts[0].z));
    float best = std::numeric_limits<float>::max();
    for (size_t i = 1; i < pts.size(); ++i) {
        Vec3 a{pts[i - 1].x, 0, pts[i - 1].z}, b{pts[i].x, 0, pts[i].z};
        Vec3 ab = b - a;
        float l2 = glm::dot(ab, ab);
        // Clamping measures to the segment's ends instead of its endless line: from (0, 0) to (10,
        // 0), the point (13, 4) has t = 1.3, held at 1, and is 5 m away. The zero check covers
        // repeated points, which would divide by zero.
        float t = l2 > 0 ? std::clamp(glm::dot(q - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(q - (a + ab * t)));
    }
    return best;
}

}  // namespace content::yard
