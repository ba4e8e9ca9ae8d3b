#pragma once
// The physics world's inside, shared by its parts: the world and its step (physics_world.cpp),
// wheels, contacts and queries (physics_<part>.cpp).
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/physics/physics.h"

namespace engine {
namespace physics_detail {

// Broadphase groups. Static and kinematic things never pair with each other; a trigger pairs with
// anything that moves; a trigger carried by a body pairs with everything.
enum Group : int { kDynamic = 1, kKinematic = 2, kStatic = 4, kTrigger = 8, kBodyTrigger = 16 };
constexpr int kAllGroups = kDynamic | kKinematic | kStatic | kTrigger | kBodyTrigger;
constexpr float kTouchDistance = 0.01f;  // a contact closer than this counts as touching

inline btVector3 BT(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 GV(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion BT(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat GQ(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// The local values of a transform and its ancestors, to notice when code moved it.
struct Chain {
    struct Entry {
        const Transform* t;
        const Transform* parent;
        Vec3 p;
        Quat r;
        Vec3 s;
    };
    std::vector<Entry> entries;
    void Take(const Transform* from, const Transform* stop) {
        entries.clear();
        for (const Transform* t = from; t && t != stop; t = t->parent())
            entries.push_back({t, t->parent(), t->localPosition(), t->localRotation(), t->localScale()});
    }
    bool Changed() const {
        for (const Entry& e : entries)
            if (e.t->parent() != e.parent || e.t->localPosition() != e.p || e.t->localRotation() != e.r ||
                e.t->localScale() != e.s)
                return true;
        return false;
    }
};

struct BodyRec;

struct ColliderRec {
    Collider* c = nullptr;
    const BoxCollider* box = nullptr;  // c, when a box: its size is read without the virtual call
    Ref<Collider> ref;
    uint64_t id = 0;
    BodyRec* owner = nullptr;  // the Bullet object it lives in
    Rigidbody* rb = nullptr;   // attached body (compound child or carried trigger)
    int child = -1;
    // Snapshot of what the shape was built from.
    ColliderShape shape;
    Vec3 center{0, 0, 0}, scale{1, 1, 1};
    bool trigger = false;
    float friction = 0, bounciness = 0;
    std::unique_ptr<btCollisionShape> bt;
    std::unique_ptr<btTriangleMesh> mesh;
    Chain chain;  // static colliders: to the root; compound children: up to the body's object
    // A collider on its own (no body): its transform's chainStamp() when the chain was taken, 0
    // otherwise. The same stamp means nothing up the chain changed, so its pose and scale did not.
    uint64_t stamp = 0;
    bool replace = true;
};

struct BodyRec {
    enum Kind { Body, Static, Trigger } kind = Static;
    uint64_t id = 0;
    Rigidbody* rb = nullptr;  // Body: its component; Trigger: the body carrying it, if any
    std::vector<ColliderRec*> colliders;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> retired;  // left the compound; freed at its rebuild
    std::unique_ptr<btCollisionObject> obj;  // a btRigidBody for Body
    Chain chain;                             // Body: its object up to the root
    bool inWorld = false;
    bool rebuild = true;
    int wheelCount = 0;
    // Applied Rigidbody settings.
    bool kinematic = false, gravity = true;
    float mass = 0, drag = -1, angularDrag = -1;
    Vec3 com{0, 0, 0};
    Vec3 preV{0, 0, 0};
    btRigidBody* body() const { return kind == Body ? static_cast<btRigidBody*>(obj.get()) : nullptr; }
};

inline BodyRec* RecOf(const btCollisionObject* o) { return o ? static_cast<BodyRec*>(o->getUserPointer()) : nullptr; }

inline ColliderRec* ColliderAt(const BodyRec* b, int index) {
    if (!b || b->colliders.empty()) return nullptr;
    if (b->kind == BodyRec::Body && index >= 0 && index < int(b->colliders.size())) return b->colliders[size_t(index)];
    return b->colliders[0];
}

struct PairKey {
    uint64_t a, b;
    bool operator==(const PairKey&) const = default;
};
// Callbacks are per body, not per collider: a car with two colliders enters a ring once.
inline uint64_t UnitId(const ColliderRec* c) {
    return c->owner && c->owner->kind == BodyRec::Body ? c->owner->id : c->id;
}
inline PairKey KeyOf(const ColliderRec* x, const ColliderRec* y) {
    uint64_t a = UnitId(x), b = UnitId(y);
    return a < b ? PairKey{a, b} : PairKey{b, a};
}

inline bool KeyLess(const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
template <class List>
std::vector<PairKey> SortedKeys(const List& list) {
    std::vector<PairKey> keys;
    keys.reserve(list.size());
    for (const auto& e : list) keys.push_back(e.key);
    std::sort(keys.begin(), keys.end(), KeyLess);
    return keys;
}

struct Pair {
    PairKey key;
    ColliderRec* a;
    ColliderRec* b;
};

struct Touch {
    PairKey key;
    ColliderRec* a;
    ColliderRec* b;
    std::vector<ContactPoint> contacts;  // from a's side
    Vec3 impulseOnA{0, 0, 0};
};

// Keeps pairs a body's own triggers would make with it out of the broadphase.
struct Filter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        BodyRec* a = RecOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        BodyRec* b = RecOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        return !(a->rb && a->rb == b->rb);
    }
};

// The broadphase, able to answer rays from a list of leaves gathered once for a box that holds
// them all (a car's wheel rays). The list keeps the order of the tree walk (the dynamic set, then
// the fixed one) and each ray still gets the tree's own leaf test, so a ray meets the same
// objects in the same order as when it walks the trees itself.
struct Broadphase : btDbvtBroadphase {
    // Gathers the leaves whose boxes reach within a centimetre of [lo, hi]; rays inside it use them
    // until Unbatch().
    void Batch(const btVector3& lo, const btVector3& hi);
    void Unbatch() { batched_ = false; }
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;

private:
    bool batched_ = false;
    btVector3 lo_, hi_;
    std::vector<const btDbvtNode*> leaves_, stack_;
};

// Where a wheel's ray starts (the suspension top) and which way is up for it.
struct WheelMount {
    Quat rot;
    Vec3 up, top;
    float radius, travel;  // the ray reaches travel + radius below the top
};
WheelMount MountOf(const WheelCollider& w);

// A trigger box and a box, or a body made of boxes: whether they overlap is all that is read of
// such a pair, so the step asks that of the boxes instead of having Bullet keep contact points
// (mostly traffic cars' stop zones lying on the ground and the road slabs for a whole mission).
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    // Found by this step's pass over the pairs: the colliders of the first overlapping boxes.
    std::vector<std::pair<ColliderRec*, ColliderRec*>> boxOverlaps;
};
void TriggerBoxesNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

}  // namespace physics_detail

using namespace physics_detail;

// Contact pools sized for a yard (a few cars among a few hundred still things); a busier scene
// takes further contacts from the heap. Bullet's own sizes (4096 each) fill 4.4 MB at start.
inline btDefaultCollisionConstructionInfo YardPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config{YardPools()};
    Dispatcher dispatcher{&config};
    Broadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;
    btEmptyShape emptyShape;

    std::vector<Rigidbody*> bodies;          // registration order
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<WheelCollider*> wheels;
    std::vector<std::unique_ptr<BodyRec>> objects;  // creation order
    std::vector<BodyRec*> movers;  // the Body and Trigger ones in creation order: what a step walks
    uint64_t nextId = 1;
    bool dirty = false;
    uint64_t hierarchySeen = 0;  // Transform::hierarchyVersion() at the last flush
    uint64_t flushes = 0;

    std::vector<Pair> triggers;         // overlapping at the last step
    std::vector<PairKey> triggerKeys;   // theirs, sorted
    std::vector<PairKey> touchKeys;     // the pairs touching at the last step, sorted
    std::vector<Pair> scratchTriggers;  // Gather's lists, kept for their room
    std::vector<Touch> scratchTouches;

    // A trigger or collision callback gathered after a step, delivered once all are known.
    struct Event {
        enum Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionStay } kind;
        Ref<Collider> self, other;
        Ref<Rigidbody> selfBody;
        Collision collision;
    };

    Impl();
    ~Impl();

    // ---- Bullet objects ----
    void AddToWorld(BodyRec& b, int group, int mask);
    void RemoveFromWorld(BodyRec& b);
    BodyRec* NewObject(BodyRec::Kind kind);
    void DeleteObject(BodyRec* b);
    void BuildShape(ColliderRec& cr, bool convex);
    // The nearest registered body at or above an object.
    Rigidbody* OwnerBody(const Transform& from) const;
    void Detach(ColliderRec& cr);
    void Place(ColliderRec& cr, Rigidbody* rb);
    // Re-creates a body's compound and mass properties; keeps its velocity.
    void RebuildBody(BodyRec& b);
    // Mass, kinematic switch, damping and gravity, then (re)adds the body to the world.
    void ApplySettings(BodyRec& b);
    // Re-resolves which body every collider and wheel belongs to; runs only after a registration,
    // an edit or a reparenting, never on a quiet step.
    void Flush();

    // ---- one step ----
    void SyncIn(float dt);
    void SyncOut();
    // The boxes of what the step moved, for queries before the next step: only dynamic bodies
    // move in a step, so every other object's box is still where the step's own pass put it.
    void UpdateMovedAabbs();
    std::vector<btCollisionObject*> moved;

    // ---- queries (physics_queries.cpp) ----
    bool Cast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
              const Rigidbody* ignore, RaycastHit& out, ColliderRec** rec = nullptr);
    bool Sweep(const Vec3& origin, float radius, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
               RaycastHit& out);

    // ---- wheels (physics_wheels.cpp) ----
    Vec3 PointVelocity(const BodyRec* b, const Vec3& p) const;
    void SimulateWheel(WheelCollider& w, const WheelMount& mount, float dt);
    // Every wheel in registration order, each body's wheel rays answered from one gathering.
    void SimulateWheels(float dt);
    std::vector<WheelMount> mounts;  // the wheels' this step

    // ---- contacts: trigger and collision callbacks (physics_contacts.cpp) ----
    void Gather(std::vector<Event>& events);
    void AddPair(std::vector<Event>& events, Event::Kind kind, ColliderRec* a, ColliderRec* b);
    void AddTouch(std::vector<Event>& events, Event::Kind kind, const Touch& tc);
    // The callbacks go to the body's object and, if different, to the collider's own object.
    static Rigidbody* BodyOfRec(const ColliderRec* cr) { return cr->rb && cr->rb->rec_.p ? cr->rb : nullptr; }
    static void Deliver(Event& e);
    void ForgetPairs(const ColliderRec* cr);
};

}  // namespace engine
