#pragma once
// Rigid bodies, colliders, wheels and ray casts over one Bullet world stepped at the fixed step.
//
// Components register when enabled and leave when disabled or destroyed; the Bullet objects are
// built lazily (at the next step or query), so content code may set sizes after AddComponent.
// Changes to a body's transform made by code (parking a car, a tween carrying a static prop) are
// picked up at the next step as a teleport.
//
// Callbacks come after each step, once per pair of bodies (a body's colliders count as one; a
// static collider or a trigger is its own party), to the components of the body's object and of
// the collider's own object. A trigger pairs with anything that moves, kinematic bodies included;
// static and kinematic things never collide with each other. Removing or deactivating either
// party ends its pairs silently; moving out (teleports included) gives the exit.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct ColliderRec;
struct BodyRec;
}  // namespace physics_detail

// A pointer a copied component does not inherit: the copy registers on its own.
template <class T>
struct Unshared {
    T* p = nullptr;
    Unshared() = default;
    Unshared(const Unshared&) {}
    Unshared& operator=(const Unshared&) { return *this; }
};

constexpr int kAllLayers = ~0;
constexpr int LayerBit(int layer) { return (layer >= 0 && layer < 32) ? int(1u << layer) : 0; }

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };
// Whether ray casts report trigger volumes.
enum class QueryTriggers { Ignore, Collide };

// What a collider's Bullet shape is built from; compared every step to notice edits.
struct ColliderShape {
    enum Kind { Box, Sphere, Capsule, Mesh } kind = Box;
    Vec3 dims{1, 1, 1};  // box: full size; sphere: x = radius; capsule: x = radius, y = height, z = axis
    uint64_t meshVersion = 0;
    bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0};  // offset in the object's local frame
    float friction = 0.6f;
    float bounciness = 0.0f;

    // The registered body this collider belongs to (its own object's or the nearest parent's).
    Rigidbody* attachedRigidbody() const;
    virtual ColliderShape Shape() const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;

private:
    friend class PhysicsWorld;
    Unshared<PhysicsWorld> world_;
    Unshared<physics_detail::ColliderRec> rec_;
};

class BoxCollider final : public Collider {
    WW_COMPONENT(BoxCollider)
public:
    Vec3 size{1, 1, 1};
    ColliderShape Shape() const override { return {ColliderShape::Box, size, 0}; }
};

class SphereCollider final : public Collider {
    WW_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;
    ColliderShape Shape() const override { return {ColliderShape::Sphere, {radius, 0, 0}, 0}; }
};

class CapsuleCollider final : public Collider {
    WW_COMPONENT(CapsuleCollider)
public:
    float radius = 0.5f;
    float height = 2.0f;  // end to end, caps included
    int direction = 1;    // axis: 0 = X, 1 = Y, 2 = Z
    ColliderShape Shape() const override {
        return {ColliderShape::Capsule, {radius, height, float(direction)}, 0};
    }
};

// A triangle mesh. Static meshes collide exactly; under a Rigidbody the convex hull is used.
class MeshCollider final : public Collider {
    WW_COMPONENT(MeshCollider)
public:
    struct Data {
        std::vector<Vec3> vertices;
        std::vector<uint32_t> indices;  // three per triangle
    };
    void SetMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    const Data* mesh() const { return mesh_.get(); }
    ColliderShape Shape() const override { return {ColliderShape::Mesh, {1, 1, 1}, version_}; }

private:
    std::shared_ptr<const Data> mesh_;
    uint64_t version_ = 0;
};

struct ContactPoint {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};  // points from the other collider towards this one
    float separation = 0;  // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// One side's view of a contact, valid during the callback only.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other body, null for a static collider
    Vec3 relativeVelocity{0, 0, 0};  // other body's velocity minus this one's, before the step
    Vec3 impulse{0, 0, 0};           // total impulse the solver applied on this side
    std::vector<ContactPoint> contacts;

    // The other body's object, or the other collider's when it has no body.
    GameObject& gameObject() const;
    Transform& transform() const { return gameObject().transform; }
    int contactCount() const { return int(contacts.size()); }
};

struct RaycastHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

class Rigidbody final : public Component {
    WW_COMPONENT(Rigidbody)
public:
    float mass = 1.0f;
    float drag = 0.0f;          // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;   // moved only by its transform (and MovePosition/MoveRotation)

    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // world, radians per second
    void SetAngularVelocity(const Vec3& w);
    Vec3 centerOfMass() const { return com_; }  // in the object's frame (rotation only)
    void SetCenterOfMass(const Vec3& local);
    Vec3 worldCenterOfMass() const;
    Vec3 GetPointVelocity(const Vec3& worldPoint) const;

    Vec3 position() const { return transform().position(); }
    Quat rotation() const { return transform().rotation(); }
    // Kinematic bodies sweep to the pose at the next step (pushing what is in the way);
    // dynamic bodies are placed there.
    void MovePosition(const Vec3& p) { movePosition_ = p; }
    void MoveRotation(const Quat& q) { moveRotation_ = glm::normalize(q); }

    // Forces act at the next step; Force and Acceleration over the step, the others at once.
    void AddForce(const Vec3& f, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& t, ForceMode mode = ForceMode::Force);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    Vec3 velocity_{0, 0, 0}, angularVelocity_{0, 0, 0};  // used until the Bullet body exists
    Vec3 com_{0, 0, 0};
    Vec3 force_{0, 0, 0}, torque_{0, 0, 0};
    Vec3 deltaV_{0, 0, 0}, angularImpulse_{0, 0, 0}, deltaW_{0, 0, 0}, angularAccel_{0, 0, 0};
    std::optional<Vec3> movePosition_;
    std::optional<Quat> moveRotation_;
    Unshared<PhysicsWorld> world_;
    Unshared<physics_detail::BodyRec> rec_;
};

// Force (N) over slip speed (m/s): from (0,0) up to the extremum with zero slope there, on to the
// asymptote with zero slope, flat beyond; every value scaled by stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 1.0f;
    float extremumValue = 6000.0f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 4000.0f;
    float stiffness = 1.0f;
    float Evaluate(float slip) const;  // slip >= 0
    float Peak() const;                // highest value the curve reaches
};

struct JointSpring {
    float spring = 0;          // N/m
    float damper = 0;          // N·s/m
    float targetPosition = 0;  // rest point along the travel: 0 fully extended, 1 fully compressed
};

struct WheelHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 1, 0};
    Vec3 forwardDir{0, 0, 1};
    Vec3 sidewaysDir{1, 0, 0};
    float force = 0;         // suspension force, N
    float forwardSlip = 0;   // tyre surface speed minus ground speed along forwardDir, m/s
    float sidewaysSlip = 0;  // ground speed of the contact along sidewaysDir, m/s
    Collider* collider = nullptr;
};

// A suspended wheel on the nearest Rigidbody up its hierarchy: a ray along the body's down axis
// (ignoring the body's own colliders and triggers), a spring-damper that carries the sprung
// weight at the target position, and slip-based tyre forces limited to a friction ellipse.
class WheelCollider final : public Component {
    WW_COMPONENT(WheelCollider)
public:
    Vec3 center{0, 0, 0};  // suspension top, in the object's frame
    float radius = 0.5f;
    float mass = 20.0f;    // sets the wheel's inertia (a solid disc)
    float wheelDampingRate = 0.25f;
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0.0f;  // above the contact point
    JointSpring suspensionSpring{35000.0f, 4500.0f, 0.5f};
    WheelFrictionCurve forwardFriction{2.0f, 8500.0f, 20.0f, 5000.0f, 1.0f};  // a little above sideways
    WheelFrictionCurve sidewaysFriction{0.2f, 6000.0f, 0.5f, 5000.0f, 1.0f};
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;  // degrees, positive turns right

    float rpm() const { return rpm_; }
    bool isGrounded() const { return grounded_; }
    bool GetGroundHit(WheelHit& hit) const;
    Rigidbody* attachedRigidbody() const;
    // Where the wheel centre is and how it is turned (steer, then spin).
    void GetWorldPose(Vec3& position, Quat& rotation) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    float omega_ = 0;  // rad/s, positive rolls forward
    float rpm_ = 0;
    float spin_ = 0;   // degrees
    float travel_ = 0; // wheel centre below the suspension top, m
    bool grounded_ = false;
    WheelHit hit_;
    Ref<Collider> hitCollider_;
    Unshared<PhysicsWorld> world_;
    Unshared<Rigidbody> body_;
};

// The physics server: owns the Bullet world, steps it after every FixedUpdate pass and then calls
// the trigger and collision callbacks.
class PhysicsWorld final : public EngineService {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void OnFixedStep(float dt) override { Step(dt); }
    void OnObjectDestroyed(GameObject& obj) override;

    // One step: wheels, Bullet, transforms written back, callbacks.
    void Step(float dt);
    Vec3 gravity() const;
    void SetGravity(const Vec3& g);

    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                 int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    // A sphere of `radius` swept from `origin`: the first collider it would touch, where the
    // sphere's centre then is (`distance`) and the contact point. A collider the sphere already
    // overlaps at the start may go unreported.
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, RaycastHit& hit,
                    int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    int bodyCount() const;      // registered Rigidbodies
    int colliderCount() const;  // registered colliders
    uint64_t flushCount() const; // registration passes so far (one after each change, none on a quiet step)

    // Registration, called by the components.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(Rigidbody& rb);
    void Remove(Rigidbody& rb);
    void Add(WheelCollider& w);
    void Remove(WheelCollider& w);
    Rigidbody* BodyOf(const Collider& c) const;
    Rigidbody* BodyOf(const WheelCollider& w);
    // The Bullet body's state, for the Rigidbody accessors; false while none exists.
    bool ReadVelocity(const Rigidbody& rb, Vec3& v, Vec3& w) const;
    void WriteVelocity(Rigidbody& rb, const Vec3* v, const Vec3* w);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

namespace Physics {
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
             int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = 1e30f, int layerMask = kAllLayers);
bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, RaycastHit& hit,
                int layerMask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);
Vec3 gravity();
}  // namespace Physics

}  // namespace engine
