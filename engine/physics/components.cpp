/*
 * Links the physics components to the running PhysicsWorld: enabling one registers it there,
 * disabling takes it out, and accessors ask the world through world_ while that is set, falling
 * back to what the component itself holds. Forces and torques are only summed into accumulators
 * here and act at the next step. The wheel code also holds the friction curve and turns the stored
 * steering, spin and travel into a world pose.
 */
#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"

namespace engine {

namespace {
PhysicsWorld* World(const char* user) {
    PhysicsWorld* w = FindService<PhysicsWorld>();
    if (!w) LogMissingService("PhysicsWorld", user);
    return w;
}
}  // namespace

// ---- Collider ----

void Collider::OnEnable() {
    if (PhysicsWorld* w = World(TypeName())) w->Add(*this);
}
void Collider::OnDisable() {
    // Leaves through the stored pointer rather than a fresh lookup, so a collider that was never
    // registered is simply skipped.
    if (world_.p) world_.p->Remove(*this);
}
Rigidbody* Collider::attachedRigidbody() const {
    if (world_.p) return world_.p->BodyOf(*this);
    // The walk begins at the collider's own object, so a body there wins over one on a parent.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices) {
    // A fresh Data block each time leaves the old mesh intact for whoever still shares it. The
    // version must rise too: a mesh's dims are constant, so it alone makes Shape() compare
    // unequal.
    auto d = std::make_shared<Data>();
    d->vertices = std::move(vertices);
    d->indices = std::move(indices);
    mesh_ = std::move(d);
    ++version_;
}

GameObject& Collision::gameObject() const {
    return rigidbody ? rigidbody->gameObject() : collider->gameObject();
}

// ---- Rigidbody ----

void Rigidbody::OnEnable() {
    if (PhysicsWorld* w = World("Rigidbody")) w->Add(*this);
}
void Rigidbody::OnDisable() {
    if (world_.p) world_.p->Remove(*this);
}

Vec3 Rigidbody::velocity() const {
    Vec3 v, w;
    return world_.p && world_.p->ReadVelocity(*this, v, w) ? v : velocity_;
}
Vec3 Rigidbody::angularVelocity() const {
    Vec3 v, w;
    return world_.p && world_.p->ReadVelocity(*this, v, w) ? w : angularVelocity_;
}
void Rigidbody::SetVelocity(const Vec3& v) {
    // Kept here as well, so that velocity() can answer while the world has no body to read.
    velocity_ = v;
    if (world_.p) world_.p->WriteVelocity(*this, &v, nullptr);
}
void Rigidbody::SetAngularVelocity(const Vec3& w) {
    angularVelocity_ = w;
    if (world_.p) world_.p->WriteVelocity(*this, nullptr, &w);
}
void Rigidbody::SetCenterOfMass(const Vec3& local) { com_ = local; }
Vec3 Rigidbody::worldCenterOfMass() const { return transform().position() + transform().rotation() * com_; }
Vec3 Rigidbody::GetPointVelocity(const Vec3& p) const {
    // A spin of (0,1,0) gives a point 2 m along x from the centre of mass an extra (0,0,-2).
    return velocity() + glm::cross(angularVelocity(), p - worldCenterOfMass());
}

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
    // The floor keeps the division finite for a zero mass. With mass 2, an Acceleration of 10 adds
    // 20 to the force and an Impulse of 10 adds 5 to the velocity change.
    float m = std::max(1e-4f, mass);
    switch (mode) {
        case ForceMode::Force: force_ += f; break;
        case ForceMode::Acceleration: force_ += f * m; break;
        case ForceMode::Impulse: deltaV_ += f / m; break;
        case ForceMode::VelocityChange: deltaV_ += f; break;
    }
}

void Rigidbody::AddForceAtPosition(const Vec3& f, const Vec3& p, ForceMode mode) {
    AddForce(f, mode);
    // The lever runs from the centre of mass, so a force through it adds no torque. The
    // mass-independent modes are multiplied by mass to match the linear part.
    Vec3 arm = glm::cross(p - worldCenterOfMass(), f);
    float m = std::max(1e-4f, mass);
    switch (mode) {
        case ForceMode::Force: torque_ += arm; break;
        case ForceMode::Acceleration: torque_ += arm * m; break;
        case ForceMode::Impulse: angularImpulse_ += arm; break;
        case ForceMode::VelocityChange: angularImpulse_ += arm * m; break;
    }
}

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: torque_ += t; break;
        case ForceMode::Impulse: angularImpulse_ += t; break;
        // These two ignore the inertia: they change the spin itself.
        case ForceMode::Acceleration: angularAccel_ += t; break;
        case ForceMode::VelocityChange: deltaW_ += t; break;
    }
}

// ---- WheelCollider ----

float WheelFrictionCurve::Evaluate(float slip) const {
    slip = std::fabs(slip);
    float ex = std::max(1e-6f, extremumSlip);
    if (slip <= ex) {
        // With the defaults, slip 0.5 gives 6000 * 0.5 * 1.5 = 4500.
        float t = slip / ex;
        return extremumValue * t * (2.0f - t);  // rises, flat at the extremum
    }
    // Also keeps the division below from a zero or negative span when the asymptote does not lie
    // beyond the extremum.
    if (asymptoteSlip <= ex || slip >= asymptoteSlip) return asymptoteValue;
    float u = (slip - ex) / (asymptoteSlip - ex);
    return extremumValue + (asymptoteValue - extremumValue) * u * u * (3.0f - 2.0f * u);
}

float WheelFrictionCurve::Peak() const { return std::max(extremumValue, asymptoteValue); }

void WheelCollider::OnEnable() {
    if (PhysicsWorld* w = World("WheelCollider")) w->Add(*this);
}
void WheelCollider::OnDisable() {
    if (world_.p) world_.p->Remove(*this);
}

Rigidbody* WheelCollider::attachedRigidbody() const { return world_.p ? world_.p->BodyOf(*this) : nullptr; }

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    // The collider comes from the Ref at the time of the call, replacing the raw pointer copied
    // with hit_.
    hit.collider = hitCollider_.get();
    return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    Quat r = t.rotation();
    position = t.position() + r * (center - Vec3(0, travel_, 0));
    // Applied right to left: spin about the axle, then steer, then the object's rotation. Steering
    // first would leave the wheel spinning about an axle that did not turn with it.
    rotation = r * AngleAxis(steerAngle, {0, 1, 0}) * AngleAxis(spin_, {1, 0, 0});
}

}  // namespace engine
