#include "content/levels/level_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>

#include "content/levels/yard.h"

namespace content::levels {

using engine::Lerp;
using engine::Vec3;
namespace y = content::yard;

namespace {

constexpr float kCarHalfWidth = 0.9f;
constexpr float kHurdleClearance = kCarHalfWidth + 0.55f;  // hurdle edge to route line

// Deterministic on every platform (the standard distributions are not).
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    float Unit() { return float(Next() >> 40) / float(1ull << 24); }
    int Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }
};

Vec3 Flat(const Vec3& v) { return {v.x, 0, v.z}; }
Vec3 RightOf(const Vec3& d) { return {d.z, 0, -d.x}; }

Vec3 HalfExtents(HurdleKind k) {
    switch (k) {
        case HurdleKind::Cone: return {0.3f, 0, 0.3f};
        case HurdleKind::Barrier: return {1.0f, 0, 0.35f};  // across the road
        case HurdleKind::ParkedCar: return {0.95f, 0, 2.15f};
        case HurdleKind::Crates: return {0.8f, 0, 0.8f};
    }
    return {0.5f, 0, 0.5f};
}

// Points along a hurdle's outline, for clearance tests.
std::vector<Vec3> Outline(const Hurdle& h) {
    Vec3 e = HalfExtents(h.kind);
    Vec3 f = y::Dir(h.yaw), r = RightOf(f);
    std::vector<Vec3> pts;
    auto edge = [&](Vec3 a, Vec3 b) {
        int n = std::max(1, int(glm::length(b - a) / 0.4f));
        for (int i = 0; i <= n; ++i) pts.push_back(Lerp(a, b, float(i) / float(n)));
    };
    Vec3 c = h.position;
    Vec3 p00 = c - r * e.x - f * e.z, p10 = c + r * e.x - f * e.z, p11 = c + r * e.x + f * e.z,
         p01 = c - r * e.x + f * e.z;
    edge(p00, p10);
    edge(p10, p11);
    edge(p11, p01);
    edge(p01, p00);
    return pts;
}

float Clearance(const Hurdle& h, const std::vector<Vec3>& line) {
    float best = 1e9f;
    for (const Vec3& p : Outline(h)) best = std::min(best, y::DistanceToPolyline(p, line));
    return best;
}

// Every metre of a polyline.
std::vector<Vec3> Sample(const std::vector<Vec3>& line, float step = 1.0f) {
    std::vector<Vec3> out;
    for (size_t i = 1; i < line.size(); ++i) {
        Vec3 a = line[i - 1], b = line[i];
        int n = std::max(1, int(std::ceil(glm::length(b - a) / step)));
        for (int k = 0; k < n; ++k) out.push_back(Lerp(a, b, float(k) / float(n)));
    }
    if (!line.empty()) out.push_back(line.back());
    return out;
}

// A straight piece of a leg that runs in the right-hand lane of a road.
struct LaneRun {
    int leg;
    size_t seg;   // index of the segment's first point in the leg
    Vec3 a, b;    // the segment's ends
    Vec3 dir;
    float length;
};

bool IsRoadLane(const Vec3& a, const Vec3& b) {
    Vec3 d = b - a;
    float len = glm::length(d);
    if (len < 1) return false;
    d /= len;
    if (std::fabs(d.x) > 0.01f && std::fabs(d.z) > 0.01f) return false;  // not along a road
    const y::RoadGrid& g = y::Roads();
    Vec3 c = a - RightOf(d) * g.laneOffset;  // the centreline
    // A lane run stays within 3 m past the last road across it.
    auto within = [](float v, const std::vector<float>& lines) { return v >= lines.front() - 3 && v <= lines.back() + 3; };
    if (std::fabs(d.z) < 0.01f) {
        for (float z : g.avenuesZ)
            if (std::fabs(c.z - z) < 0.05f) return within(a.x, g.streetsX) && within(b.x, g.streetsX);
    } else {
        for (float x : g.streetsX)
            if (std::fabs(c.x - x) < 0.05f) return within(a.z, g.avenuesZ) && within(b.z, g.avenuesZ);
    }
    return false;
}

std::vector<LaneRun> LaneRuns(const std::vector<std::vector<Vec3>>& legs, float minLength) {
    std::vector<LaneRun> runs;
    for (int l = 0; l < int(legs.size()); ++l) {
        const auto& leg = legs[size_t(l)];
        for (size_t i = 0; i + 1 < leg.size(); ++i) {
            if (!IsRoadLane(leg[i], leg[i + 1])) continue;
            float len = glm::length(leg[i + 1] - leg[i]);
            if (len < minLength) continue;
            runs.push_back({l, i, leg[i], leg[i + 1], (leg[i + 1] - leg[i]) / len, len});
        }
    }
    return runs;
}

// Within `r` metres of a crossing of two streets.
bool NearCrossing(const Vec3& p, float r) {
    const y::RoadGrid& g = y::Roads();
    for (float x : g.streetsX)
        for (float z : g.avenuesZ)
            if (std::fabs(p.x - x) < r + g.halfWidth && std::fabs(p.z - z) < r + g.halfWidth) return true;
    return false;
}

// Within `r` metres of a crossing, a bay lane's mouth or a pad's driveway.
bool NearJunction(const Vec3& p, float r) {
    if (NearCrossing(p, r)) return true;
    for (int b = 0; b < y::kBayCount; ++b) {
        const y::BayPlace& bay = y::Bay(b);
        for (float z : {bay.zIn, bay.zOut})
            if (std::fabs(p.x - bay.laneX) < r + 4.4f && std::fabs(p.z - z) < r + 5) return true;
    }
    for (const y::DeliveryPad& pad : y::DeliveryPads())
        if (std::fabs(p.x - pad.access.x) < r + 3 && std::fabs(p.z - pad.access.z) < r + 5) return true;
    return false;
}

// Replaces segment [seg, seg+1] of `leg` by a path whose sideways shift (metres to the left of
// the lane) follows `shift(u)` for u in metres from the segment's start.
template <class F>
void Reshape(std::vector<Vec3>& leg, size_t seg, float from, float to, F shift) {
    Vec3 a = leg[seg], b = leg[seg + 1];
    Vec3 d = glm::normalize(b - a), left = -RightOf(d);
    std::vector<Vec3> pts;
    for (float u = from; u < to; u += 2.0f) pts.push_back(a + d * u + left * shift(u));
    pts.push_back(a + d * to + left * shift(to));
    leg.insert(leg.begin() + std::ptrdiff_t(seg) + 1, pts.begin(), pts.end());
}

// Smooth step from 0 to 1 over [u0, u1].
float Ease01(float u, float u0, float u1) {
    float t = std::clamp((u - u0) / (u1 - u0), 0.0f, 1.0f);
    return 0.5f - 0.5f * std::cos(t * 3.14159265f);
}

struct TrafficLoop {
    std::vector<Vec3> corners;  // intersections, in travel order
};

std::vector<TrafficLoop> TrafficLoops() {
    float X[3] = {-75, 0, 75}, Z[3] = {-50, 0, 50};
    std::vector<std::array<Vec3, 4>> rects;
    auto rect = [&](float x0, float z0, float x1, float z1) {
        rects.push_back({Vec3{x0, 0, z0}, Vec3{x1, 0, z0}, Vec3{x1, 0, z1}, Vec3{x0, 0, z1}});
    };
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) rect(X[i], Z[j], X[i + 1], Z[j + 1]);  // one block
    rect(X[0], Z[0], X[2], Z[2]);                                          // the outer ring
    rect(X[0], Z[0], X[2], Z[1]);
    rect(X[0], Z[1], X[2], Z[2]);
    rect(X[0], Z[0], X[1], Z[2]);
    rect(X[1], Z[0], X[2], Z[2]);
    std::vector<TrafficLoop> loops;
    for (auto& r : rects) {
        loops.push_back({{r[0], r[1], r[2], r[3]}});  // anticlockwise seen from above
        loops.push_back({{r[0], r[3], r[2], r[1]}});  // clockwise
    }
    return loops;
}

std::vector<Vec3> LoopPath(const TrafficLoop& loop) {
    std::vector<y::Stretch> st;
    size_t n = loop.corners.size();
    for (size_t i = 0; i <= n; ++i) st.push_back({loop.corners[i % n], loop.corners[(i + 1) % n], y::Roads().laneOffset});
    std::vector<Vec3> pts = y::ToPolyline(st);
    // Drop the open ends: what stays are the corners of the closed loop.
    pts.erase(pts.begin());
    pts.pop_back();
    return pts;
}

// Whether a traffic path drives, against the route's direction, along the lane at `p`.
bool OncomingAt(const std::vector<Vec3>& path, const Vec3& p, const Vec3& routeDir) {
    size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
        Vec3 a = path[i], b = path[(i + 1) % n];
        Vec3 d = glm::normalize(b - a);
        if (glm::dot(d, routeDir) > -0.9f) continue;
        std::vector<Vec3> seg{a, b};
        if (y::DistanceToPolyline(p, seg) < 3.5f) return true;
    }
    return false;
}

float LegDistance(const LevelData& lv, const Vec3& p) {
    float best = 1e9f;
    for (const auto& leg : lv.route) best = std::min(best, y::DistanceToPolyline(p, leg));
    return best;
}

// Whether every leg that passes within `near` metres of p has run straight for `before` metres up
// to that point and goes on straight for `after`: a car that has just turned or swerved is not
// yet back on its line, so nothing stands beside the road there.
bool SettledBeside(const LevelData& lv, const Vec3& p, float near, float before, float after, int skipLeg = -1) {
    for (int li = 0; li < int(lv.route.size()); ++li) {
        if (li == skipLeg) continue;
        const auto& leg = lv.route[size_t(li)];
        std::vector<float> cum(leg.size(), 0.0f);
        for (size_t i = 1; i < leg.size(); ++i) cum[i] = cum[i - 1] + glm::length(leg[i] - leg[i - 1]);
        for (size_t i = 1; i < leg.size(); ++i) {
            Vec3 a = leg[i - 1], ab = leg[i] - a;
            float l2 = glm::dot(ab, ab);
            if (l2 < 1e-6f) continue;
            float t = std::clamp(glm::dot(Flat(p) - a, ab) / l2, 0.0f, 1.0f);
            if (glm::length(Flat(p) - (a + ab * t)) > near) continue;
            float at = cum[i - 1] + t * std::sqrt(l2);
            for (size_t k = 1; k + 1 < leg.size(); ++k) {
                if (cum[k] < at - before || cum[k] > at + after) continue;
                Vec3 d1 = glm::normalize(leg[k] - leg[k - 1]), d2 = glm::normalize(leg[k + 1] - leg[k]);
                if (std::acos(std::clamp(glm::dot(d1, d2), -1.0f, 1.0f)) > 0.05f) return false;
            }
            if (at < before && &leg != &lv.route.front()) return false;  // just out of a bay
        }
    }
    return true;
}

// Whether the hurdles already placed still clear every leg (after a leg was reshaped).
bool PlacedHurdlesClear(const LevelData& lv) {
    for (const Hurdle& h : lv.hurdles)
        for (const auto& leg : lv.route)
            if (Clearance(h, leg) < kHurdleClearance) return false;
    return true;
}

bool HurdleFits(const LevelData& lv, const Hurdle& h, const std::vector<Vec3>& protectedPts) {
    for (const Vec3& p : Outline(h)) {
        if (!y::IsPaved(p, 0.1f) || y::IsSolid(p, -0.6f)) return false;
    }
    for (const auto& leg : lv.route)
        if (Clearance(h, leg) < kHurdleClearance) return false;
    for (const auto& t : lv.traffic) {
        std::vector<Vec3> loop = t.path;
        loop.push_back(t.path.front());
        if (Clearance(h, loop) < kHurdleClearance) return false;
    }
    for (const Hurdle& o : lv.hurdles)
        if (glm::length(Flat(o.position - h.position)) < 2.0f) return false;
    for (const Vec3& p : protectedPts)
        if (glm::length(Flat(p - h.position)) < 6.5f) return false;
    return true;
}

}  // namespace

LevelData GenerateLevel(int mode, int level, int tasks) {
    mode = std::clamp(mode, 1, 3);
    level = std::clamp(level, 1, 10);
    const int d = (mode - 1) * 10 + (level - 1);  // difficulty 0..29
    Rng rng(uint64_t(mode * 1000 + level * 37 + 11));
    const y::RoadGraph& graph = y::RoadGraph::Get();

    LevelData lv;
    lv.mode = mode;
    lv.level = level;
    lv.tasks = std::clamp(tasks, 1, int(y::kBayCount));
    lv.source = "generated";

    // Delivery: a different pad each level of a mode.
    auto pads = y::DeliveryPads();
    const y::DeliveryPad& pad = pads[size_t((d * 5 + mode * 3) % int(pads.size()))];
    lv.delivery = {pad.position, 0};

    // Route: the shortest way to each bay and on to the pad, with a detour through another
    // crossing now and then (more often in the later levels).
    float detourChance = 0.25f + 0.02f * float(d);
    for (int i = 0; i <= lv.tasks; ++i) {
        y::StartPlace from = i == 0 ? y::Start(mode) : y::RoadGraph::LeaveBay(i - 1);
        auto plan = [&](const Vec3* via) {
            return i < lv.tasks ? graph.PlanToBay(from.position, from.yaw, i, via)
                                : graph.PlanToPad(from.position, from.yaw, pad, via);
        };
        std::vector<y::Stretch> best = plan(nullptr);
        std::vector<Vec3> line = y::ToPolyline(best, &from.position);
        if (rng.Unit() < detourChance) {
            float shortest = y::PolylineLength(line);
            auto crossings = graph.Intersections();
            int first = rng.Below(int(crossings.size()));
            for (size_t k = 0; k < crossings.size(); ++k) {
                const Vec3& via = crossings[(size_t(first) + k) % crossings.size()];
                auto alt = plan(&via);
                if (alt.empty()) continue;
                std::vector<Vec3> altLine = y::ToPolyline(alt, &from.position);
                float len = y::PolylineLength(altLine);
                if (len > shortest + 25 && len < shortest * 1.9f + 30) {
                    line = altLine;
                    break;
                }
            }
        }
        lv.route.push_back(line);
    }
    lv.delivery.yaw = y::YawOf(lv.route.back().back() - lv.route.back()[lv.route.back().size() - 2]);

    std::vector<Vec3> keepClear;  // starts, anchors, pads: nothing is put there
    const Vec3 start = y::Start(mode).position;
    keepClear.push_back(start);
    for (int b = 0; b < y::kBayCount; ++b) keepClear.push_back(y::Bay(b).anchor);
    for (const auto& p : pads) keepClear.push_back(p.position);

    // Stretches where the route drives on the other lane; no traffic may come the other way there.
    std::vector<std::pair<Vec3, Vec3>> wrongWay;  // point, direction of the route
    auto markWrongWay = [&](const LaneRun& run, float u0, float u1) {
        for (float u = u0; u <= u1; u += 3)
            wrongWay.push_back({run.a + run.dir * u - RightOf(run.dir) * (2 * y::Roads().laneOffset), run.dir});
    };

    // Lane blockers: a parked car or a barrier in the route's lane, passed on the other lane.
    int blockers = d >= 4 ? 1 + (d >= 14) + (d >= 22) : 0;
    for (int tries = 0; tries < 80 && blockers > 0; ++tries) {
        auto runs = LaneRuns(lv.route, 54);
        if (runs.empty()) break;
        const LaneRun& run = runs[size_t(rng.Below(int(runs.size())))];
        float u = 27 + rng.Unit() * (run.length - 54);
        if (NearJunction(run.a + run.dir * u, 4)) continue;
        Hurdle h;
        h.kind = rng.Unit() < 0.6f ? HurdleKind::ParkedCar : HurdleKind::Barrier;
        h.position = run.a + run.dir * u;
        h.yaw = y::YawOf(run.dir);  // a car along the lane; a barrier's long side across it
        std::vector<Vec3>& leg = lv.route[size_t(run.leg)];
        const float over = 2 * y::Roads().laneOffset;
        Reshape(leg, run.seg, u - 20, u + 20, [&](float s) {
            return over * (Ease01(s, u - 20, u - 7) - Ease01(s, u + 7, u + 20));
        });
        if (!HurdleFits(lv, h, keepClear) || !PlacedHurdlesClear(lv)) {
            // Undo: rebuild the segment as it was.
            leg.erase(leg.begin() + std::ptrdiff_t(run.seg) + 1,
                      std::find(leg.begin() + std::ptrdiff_t(run.seg) + 1, leg.end(), run.b));
            continue;
        }
        lv.hurdles.push_back(h);
        markWrongWay(run, u - 20, u + 20);
        --blockers;
    }

    // Slaloms: cones on the centre line, the route weaving round them.
    int slaloms = d >= 10 ? 1 + (d >= 20) : 0;
    for (int tries = 0; tries < 80 && slaloms > 0; ++tries) {
        int cones = 1 + d / 10;
        const float gap = 14;
        const float span = gap * float(cones + 1), margin = 8;
        auto runs = LaneRuns(lv.route, span + 2 * margin);
        if (runs.empty()) break;
        const LaneRun& run = runs[size_t(rng.Below(int(runs.size())))];
        float u0 = margin + gap + rng.Unit() * (run.length - span - 2 * margin);  // first cone
        float uEnd = u0 + gap * float(cones);                                       // back in lane
        bool junction = false;
        for (int k = 0; k < cones; ++k) junction = junction || NearJunction(run.a + run.dir * (u0 + gap * float(k)), 3);
        if (junction) continue;
        std::vector<Vec3>& leg = lv.route[size_t(run.leg)];
        const float amp = 3.0f, lane = y::Roads().laneOffset;
        // Metres left of the lane: the cones stand on the centre line (lane metres to the left);
        // even cones are passed on their left, odd ones on their right.
        auto shift = [&](float s) {
            float weave = lane + amp * std::cos((s - u0) / gap * 3.14159265f);
            float in = Ease01(s, u0 - gap, u0 - gap * 0.5f), out = 1 - Ease01(s, uEnd - gap * 0.5f, uEnd);
            return weave * std::min(in, out);
        };
        Reshape(leg, run.seg, u0 - gap, uEnd, shift);
        std::vector<Hurdle> added;
        bool fits = true;
        for (int k = 0; k < cones; ++k) {
            Hurdle h{HurdleKind::Cone, run.a + run.dir * (u0 + gap * float(k)) - RightOf(run.dir) * lane, 0};
            if (!HurdleFits(lv, h, keepClear) || !SettledBeside(lv, h.position, 4.5f, 24.0f, 6.0f, run.leg)) fits = false;
            added.push_back(h);
        }
        if (!fits || !PlacedHurdlesClear(lv)) {
            leg.erase(leg.begin() + std::ptrdiff_t(run.seg) + 1,
                      std::find(leg.begin() + std::ptrdiff_t(run.seg) + 1, leg.end(), run.b));
            continue;
        }
        lv.hurdles.insert(lv.hurdles.end(), added.begin(), added.end());
        markWrongWay(run, u0 - gap, uEnd);
        --slaloms;
    }

    // Traffic: a few loops round the blocks, starting well away from the player.
    int trafficCount = std::min(4, 1 + d / 8);
    auto loops = TrafficLoops();
    for (int tries = 0; tries < 40 && int(lv.traffic.size()) < trafficCount; ++tries) {
        const TrafficLoop& loop = loops[size_t(rng.Below(int(loops.size())))];
        TrafficRoute t;
        t.path = LoopPath(loop);
        t.speed = 4.0f + float(rng.Below(3));
        t.loop = true;
        // A start at least 30 m from the player and from other traffic on the same loop.
        std::vector<Vec3> closed = t.path;
        closed.push_back(t.path.front());
        float len = y::PolylineLength(closed);
        bool placed = false;
        for (int s = 0; s < 12 && !placed; ++s) {
            float at = rng.Unit() * len;
            // The point `at` metres along the loop.
            Vec3 p = closed.front();
            float run = 0;
            for (size_t k = 1; k < closed.size(); ++k) {
                float seg = glm::length(closed[k] - closed[k - 1]);
                if (run + seg >= at) {
                    p = Lerp(closed[k - 1], closed[k], (at - run) / seg);
                    break;
                }
                run += seg;
            }
            bool clear = glm::length(p - start) > 30 && !NearJunction(p, 4);
            for (const auto& other : lv.traffic)
                for (const Vec3& q : Sample(other.path, 4.0f))
                    if (glm::length(q - p) < 30) clear = false;
            if (clear) {
                for (const auto& [wp, wd] : wrongWay)
                    if (OncomingAt(t.path, wp, wd)) clear = false;
                std::vector<Vec3> loopLine = closed;
                for (const Hurdle& h : lv.hurdles)
                    if (Clearance(h, loopLine) < kHurdleClearance) clear = false;
            }
            if (clear) {
                t.start = std::round(at * 10) / 10;
                placed = true;
            }
        }
        if (placed) lv.traffic.push_back(t);
    }

    // Shoulder cones and crates at the road's edge beside the route.
    int shoulder = 2 + d / 3;
    for (int tries = 0; tries < 200 && shoulder > 0; ++tries) {
        auto runs = LaneRuns(lv.route, 40);
        if (runs.empty()) break;
        const LaneRun& run = runs[size_t(rng.Below(int(runs.size())))];
        // Well after the corner a run starts from: a long car is still settling out of a turn.
        float u = 24 + rng.Unit() * (run.length - 36);
        Vec3 at = run.a + run.dir * u;
        if (NearJunction(at, 3)) continue;
        Hurdle h;
        // Cones on the near kerb, crates (wider) on the far one.
        h.kind = rng.Unit() < 0.7f ? HurdleKind::Cone : HurdleKind::Crates;
        const float lane = y::Roads().laneOffset;
        float kerb = y::Roads().halfWidth - HalfExtents(h.kind).x - 0.15f;  // from the centre line
        float side = h.kind == HurdleKind::Cone ? kerb - lane : -(kerb + lane);
        h.position = at + RightOf(run.dir) * side;
        h.yaw = y::YawOf(run.dir);
        if (!HurdleFits(lv, h, keepClear) || !SettledBeside(lv, h.position, 4.5f, 24.0f, 6.0f)) continue;
        lv.hurdles.push_back(h);
        --shoulder;
    }

    // Stars: one to three, on the route between rings.
    int starCount = 1 + (d + mode) % 3;
    for (int tries = 0; tries < 200 && int(lv.stars.size()) < starCount; ++tries) {
        auto runs = LaneRuns(lv.route, 24);
        if (runs.empty()) break;
        const LaneRun& run = runs[size_t(rng.Below(int(runs.size())))];
        Vec3 p = run.a + run.dir * (10 + rng.Unit() * (run.length - 20));
        bool clear = !NearCrossing(p, 1);
        for (const Vec3& s : lv.stars)
            if (glm::length(s - p) < 30) clear = false;
        for (const Hurdle& h : lv.hurdles)
            if (glm::length(Flat(h.position - p)) < 6) clear = false;
        if (clear) lv.stars.push_back(p);
    }

    // Rings: one every 14-22 m on the straight lane runs, clear of crossings.
    for (const LaneRun& run : LaneRuns(lv.route, 16)) {
        float next = 7 + rng.Unit() * 3;
        for (float u = next; u < run.length - 7; u += 1) {
            if (u < next) continue;
            Vec3 p = run.a + run.dir * u;
            if (NearCrossing(p, 1)) continue;
            bool clear = true;
            for (const Hurdle& h : lv.hurdles)
                if (glm::length(Flat(h.position - p)) < 6) clear = false;
            for (const Placed& r : lv.rings)
                if (glm::length(r.position - p) < 10) clear = false;
            for (const Vec3& st : lv.stars)
                if (glm::length(st - p) < 7) clear = false;
            if (!clear) continue;
            lv.rings.push_back({p, y::YawOf(run.dir)});
            next = u + 14 + rng.Unit() * 8;
        }
    }

    // Round for tidy files.
    auto r2 = [](float v) { return std::round(v * 100.0f) / 100.0f; };
    auto round3 = [&](Vec3& v) { v = {r2(v.x), 0, r2(v.z)}; };
    for (auto& leg : lv.route)
        for (auto& p : leg) round3(p);
    for (auto& r : lv.rings) round3(r.position), r.yaw = r2(r.yaw);
    for (auto& s : lv.stars) round3(s);
    for (auto& h : lv.hurdles) round3(h.position), h.yaw = r2(h.yaw);
    for (auto& t : lv.traffic)
        for (auto& p : t.path) round3(p);
    round3(lv.delivery.position);
    lv.delivery.yaw = r2(lv.delivery.yaw);
    return lv;
}

std::vector<std::string> CheckLayout(const LevelData& lv) {
    std::vector<std::string> bad;
    auto fail = [&](std::string s) { bad.push_back(std::move(s)); };
    if (int(lv.route.size()) != lv.tasks + 1) {
        fail(fmt::format("route has {} legs for {} tasks", lv.route.size(), lv.tasks));
        return bad;
    }
    for (int i = 0; i <= lv.tasks; ++i) {
        const auto& leg = lv.route[size_t(i)];
        if (leg.size() < 2) {
            fail(fmt::format("route[{}] has fewer than two points", i));
            continue;
        }
        Vec3 from = i == 0 ? y::Start(lv.mode).position : y::Bay(i - 1).anchor;
        Vec3 to = i < lv.tasks ? y::Bay(i).anchor : lv.delivery.position;
        if (glm::length(Flat(leg.front() - from)) > 1.0f)
            fail(fmt::format("route[{}] does not start where the car is", i));
        if (glm::length(Flat(leg.back() - to)) > 1.0f)
            fail(fmt::format("route[{}] does not end at its {}", i, i < lv.tasks ? "bay" : "delivery point"));
        for (const Vec3& p : Sample(leg, 1.0f)) {
            if (!y::IsPaved(p, 0.3f) || y::IsSolid(p, -1.2f)) {
                fail(fmt::format("route[{}] leaves the paving near ({:.1f}, {:.1f})", i, p.x, p.z));
                break;
            }
        }
    }
    for (size_t i = 0; i < lv.hurdles.size(); ++i) {
        const Hurdle& h = lv.hurdles[i];
        for (size_t l = 0; l < lv.route.size(); ++l)
            if (Clearance(h, lv.route[l]) < kHurdleClearance)
                fail(fmt::format("hurdles[{}] stands too close to route[{}]", i, l));
        if (glm::length(Flat(h.position - y::Start(lv.mode).position)) < 6)
            fail(fmt::format("hurdles[{}] stands at the start point", i));
    }
    for (size_t i = 0; i < lv.rings.size(); ++i)
        if (LegDistance(lv, lv.rings[i].position) > 0.6f) fail(fmt::format("rings[{}] is off the route", i));
    for (size_t i = 0; i < lv.stars.size(); ++i)
        if (LegDistance(lv, lv.stars[i]) > 0.6f) fail(fmt::format("stars[{}] is off the route", i));
    if (lv.stars.empty() || lv.stars.size() > 3) fail("a level has one to three stars");
    for (size_t t = 0; t < lv.traffic.size(); ++t) {
        const TrafficRoute& tr = lv.traffic[t];
        std::vector<Vec3> loop = tr.path;
        if (tr.loop && !loop.empty()) loop.push_back(loop.front());
        for (const Vec3& p : Sample(loop, 2.0f))
            if (!y::IsPaved(p, 0.5f)) {
                fail(fmt::format("traffic[{}] leaves the paving near ({:.1f}, {:.1f})", t, p.x, p.z));
                break;
            }
        for (size_t i = 0; i < lv.hurdles.size(); ++i)
            if (Clearance(lv.hurdles[i], loop) < kHurdleClearance)
                fail(fmt::format("traffic[{}] drives through hurdles[{}]", t, i));
    }
    return bad;
}

}  // namespace content::levels
