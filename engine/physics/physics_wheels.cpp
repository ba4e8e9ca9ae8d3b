// The wheels: a ray down from each wheel's top, the spring and damper, and the tyre's grip and spin.
#include "engine/physics/world_impl.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Takes the wheel's pose once, so the batch box and the cast in SimulateWheel use the same
// numbers. The centre offset is turned but not scaled. The least radius keeps later divisions by r
// and by inertia finite.
WheelMount physics_detail::MountOf(const WheelCollider& w) {
    const Transform& t = w.transform();
    WheelMount m;
    m.rot = t.rotation();
    m.up = m.rot * Vec3(0, 1, 0);
    m.top = t.position() + m.rot * w.center;
    m.radius = std::max(0.01f, w.radius);
    m.travel = std::max(0.0f, w.suspensionDistance);
    return m;
}

Vec3 PhysicsWorld::Impl::PointVelocity(const BodyRec* b, const Vec3& p) const {
    // Static ground, a trigger or no object at all counts as standing still.
    if (!b || b->kind != BodyRec::Body) return Vec3(0);
    const btRigidBody* body = b->body();
    return GV(body->getVelocityInLocalPoint(BT(p) - body->getCenterOfMassPosition()));
}

// Works out one wheel's forces and adds them to its body, to be used up by the next world step.
// Applying a force does not change the velocity at once, so the wheels of a car all see the same
// motion whatever their order.
void PhysicsWorld::Impl::SimulateWheel(WheelCollider& w, const WheelMount& mount, float dt) {
    Rigidbody* rb = w.body_.p;
    BodyRec* b = rb ? rb->rec_.p : nullptr;
    const float r = mount.radius;
    const float D = mount.travel;
    // The inertia of a solid disc: 20 of mass at a radius of 0.3 gives 0.9.
    const float inertia = 0.5f * std::max(0.01f, w.mass) * r * r;
    const Quat rot = mount.rot;
    const Vec3 up = mount.up;
    const Vec3 top = mount.top;

    auto freeSpin = [&] {
        w.omega_ += dt * (w.motorTorque - w.wheelDampingRate * w.omega_) / inertia;
        if (w.brakeTorque > 0) w.omega_ = MoveTowards(w.omega_, 0, w.brakeTorque * dt / inertia);
    };
    auto finish = [&] {
        w.rpm_ = w.omega_ * 60.0f / 6.2831853f;
        w.spin_ = Repeat(w.spin_ + w.omega_ * dt * kRad2Deg, 360.0f);
    };

    RaycastHit hit;
    ColliderRec* groundRec = nullptr;
    // The ray reaches the bottom of the wheel at full droop. The wheel's own body is ignored, and
    // a wheel without a body counts as off the ground.
    w.grounded_ = b && Cast(top, -up, D + r, kAllLayers, false, rb, hit, &groundRec);
    if (!w.grounded_) {
        w.travel_ = D;
        w.hitCollider_.Reset();
        w.hit_ = WheelHit{};
        freeSpin();
        finish();
        return;
    }
    // Hit distance less radius is the strut's present length. With travel 0.3 and radius 0.35, a
    // hit at 0.5 leaves 0.15 of strut and 0.15 of compression; a hit at 0.3 clamps travel_ to 0
    // but compression reads 0.35, past the stop.
    w.travel_ = std::clamp(hit.distance - r, 0.0f, D);
    float compression = D - (hit.distance - r);  // beyond D once past the bump stop
    const BodyRec* ground = groundRec ? groundRec->owner : nullptr;
    // Taken relative to the ground, so a wheel on a moving body grips that body and not the world.
    Vec3 v = PointVelocity(b, hit.point) - PointVelocity(ground, hit.point);
    Vec3 n = hit.normal;

    btVector3 g = world.getGravity();
    float gmag = g.length();
    float share = rb->mass / float(std::max(1, b->wheelCount));
    float upness = gmag > 0 ? std::max(0.0f, -glm::dot(up, GV(g) / gmag)) : 0.0f;
    // The wheel's part of the weight, fading to zero as the car tips over. It is added to the
    // spring force, so the spring has only to hold the strut about its target: 1200 on four wheels
    // gives 2943 each, carried exactly at rest when compression is targetPosition * D.
    float carried = share * gmag * upness;
    const JointSpring& s = w.suspensionSpring;
    const float closing = -glm::dot(v, up);
    float fs = carried + s.spring * (compression - s.targetPosition * D) + s.damper * closing;
    // The bump stop is stiff and well damped, so a hard landing settles instead of bouncing.
    if (compression > D) fs += 10.0f * s.spring * (compression - D) + 3.0f * s.damper * closing;
    // The strut can push the car up but not pull it down.
    fs = std::max(0.0f, fs);

    Vec3 fwd0 = AngleAxis(w.steerAngle, up) * (rot * Vec3(0, 0, 1));
    Vec3 fwd = fwd0 - n * glm::dot(fwd0, n);
    fwd = glm::length(fwd) > 1e-6f ? glm::normalize(fwd) : Vec3(0, 0, 1);
    Vec3 side = glm::normalize(glm::cross(n, fwd));
    float vx = glm::dot(v, fwd), vy = glm::dot(v, side);
    // Positive when the tread runs faster than the ground passes, which drives the car forward:
    // omega 30 at radius 0.3 against a speed of 8 is a slip of 1.
    float sx = w.omega_ * r - vx;

    w.hit_ = WheelHit{hit.point, n, fwd, side, fs, sx, vy, hit.collider};
    w.hitCollider_.Reset(hit.collider);
    btRigidBody* body = b->body();
    // Forces cannot move a kinematic body, so its wheel just rolls without slip and still reports
    // its contact.
    if (b->kinematic) {
        w.omega_ = vx / r;
        finish();
        return;
    }

    // Grip scales with load: 1 at rest, at most 2 in a hard landing. A positive carried also means
    // the divisor is not zero.
    float load = carried > 0 ? std::clamp(fs / (share * gmag), 0.0f, 2.0f) : 0.0f;
    const WheelFrictionCurve& ff = w.forwardFriction;
    const WheelFrictionCurve& sf = w.sidewaysFriction;
    float fx = std::copysign(ff.Evaluate(std::fabs(sx)) * ff.stiffness * load, sx);
    float fy = -std::copysign(sf.Evaluate(std::fabs(vy)) * sf.stiffness * load, vy);
    // A wheel its brake holds far below the ground's speed slides: its grip acts along the
    // slide, so little is left across it (a locked back axle lets the tail step out).
    if (w.brakeTorque > 0 && std::fabs(sx) > ff.extremumSlip && std::fabs(w.omega_ * r) < 0.5f * std::fabs(vx)) {
        const float s = std::hypot(sx, vy);
        const float f = ff.Evaluate(s) * ff.stiffness * load;
        fx = f * sx / s;
        fy = -f * vy / s;
    }
    // Never more than stops the slip within this step: slip-based forces overshoot otherwise.
    float fxStop = std::fabs(sx) / (dt * (r * r / inertia + 1.0f / share));
    // Sideways just the car's share of mass reacts: 0.5 of slip on 300 over 0.02 s allows 7500.
    // Forwards the wheel's spin gives way as well, so fxStop adds its r * r / inertia to the
    // divisor.
    float fyStop = std::fabs(vy) * share / dt;
    fx = std::clamp(fx, -fxStop, fxStop);
    fy = std::clamp(fy, -fyStop, fyStop);
    // Both directions share one grip budget.
    float px = ff.Peak() * std::fabs(ff.stiffness) * load, py = sf.Peak() * std::fabs(sf.stiffness) * load;
    if (px > 0 && py > 0) {
        // Measures the pair against an ellipse with half-axes px and py. Full grip both ways gives
        // e = 2, and both are scaled by about 0.707, which keeps the force's direction.
        float e = (fx / px) * (fx / px) + (fy / py) * (fy / py);
        if (e > 1) {
            float k = 1.0f / std::sqrt(e);
            fx *= k;
            fy *= k;
        }
    }
    w.omega_ += dt * (w.motorTorque - fx * r - w.wheelDampingRate * w.omega_) / inertia;
    if (w.brakeTorque > 0) w.omega_ = MoveTowards(w.omega_, 0, w.brakeTorque * dt / inertia);
    finish();

    Vec3 force = up * fs + fwd * fx + side * fy;
    Vec3 at = hit.point + up * w.forceAppPointDistance;
    body->applyForce(BT(force), BT(at) - body->getCenterOfMassPosition());
    // The ground gets the opposite force if it is a body that can move.
    if (ground && ground->kind == BodyRec::Body && !ground->kinematic) {
        btRigidBody* gb = ground->body();
        gb->applyForce(BT(-force), BT(hit.point) - gb->getCenterOfMassPosition());
    }
}

void PhysicsWorld::Impl::SimulateWheels(float dt) {
    mounts.clear();
    for (const WheelCollider* w : wheels) mounts.push_back(MountOf(*w));
    const Rigidbody* batched = nullptr;
    for (size_t i = 0; i < wheels.size(); ++i) {
        Rigidbody* rb = wheels[i]->body_.p;
        // One batch serves a run of wheels on the same body. Wheels of several cars in mixed order
        // still work, at the price of more batches.
        if (rb && rb != batched) {
            btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
            for (size_t j = 0; j < wheels.size(); ++j) {
                if (wheels[j]->body_.p != rb) continue;
                const WheelMount& m = mounts[j];
                for (const Vec3& p : {m.top, m.top - m.up * (m.travel + m.radius)}) {
                    lo.setMin(BT(p));
                    hi.setMax(BT(p));
                }
            }
            const btVector3 rounding(0.001f, 0.001f, 0.001f);  // the casts' own arithmetic
            broadphase.Batch(lo - rounding, hi + rounding);
            batched = rb;
        }
        SimulateWheel(*wheels[i], mounts[i], dt);
    }
    // The step that follows moves and refits objects, so rays must go back to the live tree.
    broadphase.Unbatch();
}

}  // namespace engine
