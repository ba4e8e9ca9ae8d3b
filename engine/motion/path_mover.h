#pragma once
// Moves an object along a polyline of waypoints at a steady speed.
//
// The mover keeps its place as a distance along the path, so Pause/Resume (and deactivating the
// object) never lose where the vehicle is. Movement runs in the fixed step by default so a
// kinematic body on the object moves in step with the physics; time scale 0 therefore holds it.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {

class PathMover final : public Component {
    WW_COMPONENT(PathMover)
public:
    float speed = 5.0f;           // metres per second along the path
    bool loop = true;             // after the last waypoint, drive on to the first
    bool faceDirection = true;    // turn the object to look along the path (yaw and pitch)
    float turnRate = 180.0f;      // degrees per second when facing; 0 snaps at once
    float startDistance = 0.0f;   // where on the path the object begins
    bool moveInFixedStep = true;  // false: move every frame with the frame's scaled time
    bool playOnStart = true;
    Event<> onPathEnd;            // a non-looping path reached its last waypoint

    // World positions, in travel order. Set as a whole, so the arc lengths are worked out once
    // per change and a frame's cost does not grow with the path's length.
    void SetWaypoints(std::vector<Vec3> points);
    const std::vector<Vec3>& waypoints() const { return waypoints_; }

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    void Pause() { paused_ = true; }
    void Resume() { paused_ = false; }
    bool paused() const { return paused_; }
    bool finished() const { return finished_; }

    // Arc length of the path (including the closing segment when looping).
    float PathLength() const;
    float distance() const { return distance_; }
    // Puts the object at `d` metres along the path (wrapped when looping, clamped otherwise).
    void SetDistance(float d);
    // Index of the waypoint the object is heading for.
    int TargetWaypoint() const;
    Vec3 PointAt(float d) const;
    Vec3 DirectionAt(float d) const;
    // Moves along the path by `dt` seconds of travel (what each step does).
    void Advance(float dt);

private:
    int SegmentCount() const;
    void Rebuild() const;
    float Wrap(float d) const;
    int SegmentAt(float d) const;
    void Place(bool snapRotation);

    float distance_ = 0.0f;
    bool paused_ = false;
    bool finished_ = false;
    bool placed_ = false;
    std::vector<Vec3> waypoints_;
    // Cumulative lengths, rebuilt when the waypoints or the loop flag change.
    mutable std::vector<float> cumulative_;
    mutable bool built_ = false;
    mutable bool builtLoop_ = false;
};

}  // namespace engine
