/*
 * Carries an object along waypoints by advancing one number, the distance travelled, and looking
 * up the position and direction for it. The lookups share a table of cumulative segment lengths
 * that is rebuilt on demand. Start places the object, then either the fixed or the frame update
 * calls Advance, which moves, turns and finally signals the end of an open path.
 */
#include "engine/motion/path_mover.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace engine {

namespace {
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    // A quaternion and its negative are the same rotation, hence the abs; the min keeps rounding
    // from pushing acos out of its domain.
    float d = std::min(1.0f, std::abs(glm::dot(from, to)));
    float angle = 2.0f * std::acos(d) * kRad2Deg;
    if (angle <= maxDegrees || angle < 1e-4f) return to;
    // For example, 90 degrees apart with 3.6 allowed gives a fraction of 0.04.
    return Slerp(from, to, maxDegrees / angle);
}
}  // namespace

int PathMover::SegmentCount() const {
    int n = static_cast<int>(waypoints_.size());
    if (n < 2) return 0;
    // Four waypoints make four segments when looping, three otherwise.
    return loop ? n : n - 1;
}

void PathMover::SetWaypoints(std::vector<Vec3> points) {
    waypoints_ = std::move(points);
    built_ = false;
}

void PathMover::Rebuild() const {
    // loop is a public field that can change without a call, so it is compared with the value the
    // table was built for.
    if (built_ && builtLoop_ == loop) return;
    built_ = true;
    builtLoop_ = loop;
    int segs = SegmentCount();
    // Has one entry even without segments, so PathLength can read back(). Segments of 3 and 4 give
    // {0, 3, 7}.
    cumulative_.assign(static_cast<size_t>(segs) + 1, 0.0f);
    size_t n = waypoints_.size();
    for (int s = 0; s < segs; ++s) {
        const Vec3& a = waypoints_[static_cast<size_t>(s)];
        const Vec3& b = waypoints_[(static_cast<size_t>(s) + 1) % n];
        cumulative_[static_cast<size_t>(s) + 1] = cumulative_[static_cast<size_t>(s)] + glm::length(b - a);
    }
}

float PathMover::PathLength() const {
    Rebuild();
    return cumulative_.back();
}

float PathMover::Wrap(float d) const {
    float len = PathLength();
    if (len <= 0.0f) return 0.0f;
    if (loop) {
        // fmod keeps the sign: on a length of 10, -2 stays -2 and becomes 8 below.
        d = std::fmod(d, len);
        return d < 0 ? d + len : d;
    }
    return std::clamp(d, 0.0f, len);
}

int PathMover::SegmentAt(float d) const {
    Rebuild();
    int segs = SegmentCount();
    if (segs == 0) return 0;
    // Finds the first entry beyond d, so a corner belongs to the segment it starts: with {0, 3,
    // 7}, 3 gives segment 1. At 7 the clamp returns the last segment.
    auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), d);
    int s = static_cast<int>(it - cumulative_.begin()) - 1;
    return std::clamp(s, 0, segs - 1);
}

Vec3 PathMover::PointAt(float d) const {
    if (waypoints_.empty()) return transform().position();
    if (SegmentCount() == 0) return waypoints_.front();
    d = Wrap(d);
    int s = SegmentAt(d);
    size_t n = waypoints_.size();
    const Vec3& a = waypoints_[static_cast<size_t>(s)];
    const Vec3& b = waypoints_[(static_cast<size_t>(s) + 1) % n];
    float len = cumulative_[static_cast<size_t>(s) + 1] - cumulative_[static_cast<size_t>(s)];
    if (len <= 1e-6f) return a;
    return Lerp(a, b, (d - cumulative_[static_cast<size_t>(s)]) / len);
}

Vec3 PathMover::DirectionAt(float d) const {
    int segs = SegmentCount();
    if (segs == 0) return transform().forward();
    int s = SegmentAt(Wrap(d));
    size_t n = waypoints_.size();
    // A zero-length segment (a repeated waypoint) takes the direction of the next real one.
    for (int k = 0; k < segs; ++k) {
        size_t i = static_cast<size_t>((s + k) % segs);
        Vec3 dir = waypoints_[(i + 1) % n] - waypoints_[i];
        if (glm::length(dir) > 1e-6f) return glm::normalize(dir);
    }
    return transform().forward();
}

int PathMover::TargetWaypoint() const {
    if (SegmentCount() == 0) return 0;
    return static_cast<int>((static_cast<size_t>(SegmentAt(Wrap(distance_))) + 1) % waypoints_.size());
}

void PathMover::SetDistance(float d) {
    distance_ = Wrap(d);
    // Worked out afresh, so jumping back lets a finished path run again. No event fires here.
    finished_ = !loop && SegmentCount() > 0 && distance_ >= PathLength();
    placed_ = true;
    Place(true);
}

void PathMover::Start() {
    // A distance set before Start takes precedence over startDistance.
    if (!placed_) SetDistance(startDistance);
    if (!playOnStart) paused_ = true;
}

void PathMover::FixedUpdate() {
    if (moveInFixedStep) Advance(Time::fixedDeltaTime());
}

void PathMover::Update() {
    if (!moveInFixedStep) Advance(Time::deltaTime());
}

void PathMover::Advance(float dt) {
    if (paused_ || finished_ || SegmentCount() == 0 || dt <= 0.0f) return;
    float len = PathLength();
    float next = distance_ + speed * dt;
    // The last step is cut to land exactly on the end. With negative speed an open path stops at 0
    // without finishing.
    if (!loop && next >= len) {
        distance_ = len;
        finished_ = true;
    } else {
        distance_ = Wrap(next);
    }
    Vec3 dir = DirectionAt(distance_);
    transform().SetPosition(PointAt(distance_));
    if (faceDirection && glm::length(dir) > 1e-6f) {
        Quat want = LookRotation(dir);
        Quat now = transform().rotation();
        transform().SetRotation(turnRate <= 0.0f ? want : RotateTowards(now, want, turnRate * dt));
    }
    // Invoked last, so handlers see the final position and may call SetDistance to restart.
    if (finished_) onPathEnd.Invoke();
}

void PathMover::Place(bool snapRotation) {
    if (SegmentCount() == 0) {
        if (!waypoints_.empty()) transform().SetPosition(waypoints_.front());
        return;
    }
    transform().SetPosition(PointAt(distance_));
    if (faceDirection && snapRotation) transform().SetRotation(LookRotation(DirectionAt(distance_)));
}

}  // namespace engine
