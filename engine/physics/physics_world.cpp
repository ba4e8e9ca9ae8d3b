#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"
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
            entries.push_back({t, t->parent(), t->localPosition, t->localRotation, t->localScale});
    }
    bool Changed() const {
        for (const Entry& e : entries)
            if (e.t->parent() != e.parent || e.t->localPosition != e.p || e.t->localRotation != e.r ||
                e.t->localScale != e.s)
                return true;
        return false;
    }
};

struct BodyRec;

struct ColliderRec {
    Collider* c = nullptr;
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

ColliderRec* ColliderAt(const BodyRec* b, int index) {
    if (!b || b->colliders.empty()) return nullptr;
    if (b->kind == BodyRec::Body && index >= 0 && index < int(b->colliders.size())) return b->colliders[size_t(index)];
    return b->colliders[0];
}

struct PairKey {
    uint64_t a, b;
    bool operator==(const PairKey&) const = default;
};
struct PairHash {
    size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
// Callbacks are per body, not per collider: a car with two colliders enters a ring once.
inline uint64_t UnitId(const ColliderRec* c) {
    return c->owner && c->owner->kind == BodyRec::Body ? c->owner->id : c->id;
}
inline PairKey KeyOf(const ColliderRec* x, const ColliderRec* y) {
    uint64_t a = UnitId(x), b = UnitId(y);
    return a < b ? PairKey{a, b} : PairKey{b, a};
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

}  // namespace physics_detail

using namespace physics_detail;

namespace {
PhysicsWorld* g_lastWorld = nullptr;

Vec3 AbsScale(const Transform& t) {
    Vec3 s = t.lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// World pose of a collider (its object's pose moved by the scaled centre offset).
btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.transform();
    Quat r = t.rotation();
    Vec3 p = t.position() + r * (c.center * t.lossyScale());
    return btTransform(BT(r), BT(p));
}

// Exact ray against a box in its own frame (Bullet's convex ray test drifts by decimetres on
// large boxes such as the ground). Returns the entry fraction and the face normal.
bool RayBox(const btTransform& pose, const btVector3& half, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal) {
    btTransform inv = pose.inverse();
    btVector3 o = inv * from, d = inv * to - o;
    btScalar tMin = 0, tMax = 1;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
        btScalar s = -1;
        if (t0 > t1) std::swap(t0, t1), s = 1;
        if (t0 > tMin) tMin = t0, axis = i, sign = s;
        tMax = std::min(tMax, t1);
        if (tMin > tMax) return false;
    }
    if (axis < 0) return false;  // starts inside: no hit, as for every other shape
    btVector3 n(0, 0, 0);
    n[axis] = sign;
    fraction = tMin;
    normal = pose.getBasis() * n;
    return true;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
    btVector3 rayFrom, rayTo;
    int layerMask = kAllLayers;
    bool hitTriggers = false;
    const Rigidbody* ignore = nullptr;
    ColliderRec* hitRec = nullptr;
    btVector3 hitNormal{0, 1, 0};

    // Boxes are tested here, exactly; Bullet's own test runs only for the other shapes.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        BodyRec* b = RecOf(obj);
        if (!b || b->colliders.empty()) return false;
        if (b->kind == BodyRec::Trigger && !hitTriggers) return false;
        if (ignore && b->rb == ignore) return false;
        for (ColliderRec* cr : b->colliders)
            if (cr->shape.kind != ColliderShape::Box) return true;
        auto* self = const_cast<RayCallback*>(this);
        for (ColliderRec* cr : b->colliders) {
            btTransform pose = obj->getWorldTransform();
            if (b->kind == BodyRec::Body) pose = pose * b->compound->getChildTransform(cr->child);
            self->TryBox(obj, cr, pose);
        }
        return false;
    }
    void TryBox(const btCollisionObject* obj, ColliderRec* cr, const btTransform& pose) {
        if (!(LayerBit(cr->c->gameObject().layer) & layerMask)) return;
        btScalar fraction;
        btVector3 normal;
        btVector3 half = static_cast<btBoxShape*>(cr->bt.get())->getHalfExtentsWithMargin();
        if (!RayBox(pose, half, rayFrom, rayTo, fraction, normal) || fraction > m_closestHitFraction) return;
        m_closestHitFraction = fraction;
        m_collisionObject = obj;
        hitRec = cr;
        hitNormal = normal;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        BodyRec* b = RecOf(r.m_collisionObject);
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* cr = ColliderAt(b, idx);
        if (!cr || !(LayerBit(cr->c->gameObject().layer) & layerMask)) return m_closestHitFraction;
        btScalar fraction = r.m_hitFraction;
        btVector3 normal = normalInWorldSpace
                               ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (cr->shape.kind == ColliderShape::Box) {
            btTransform pose = r.m_collisionObject->getWorldTransform();
            if (b->kind == BodyRec::Body && cr->child >= 0) pose = pose * b->compound->getChildTransform(cr->child);
            btVector3 half = static_cast<btBoxShape*>(cr->bt.get())->getHalfExtentsWithMargin();
            if (!RayBox(pose, half, rayFrom, rayTo, fraction, normal)) return m_closestHitFraction;
        }
        if (fraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = fraction;
        m_collisionObject = r.m_collisionObject;
        hitRec = cr;
        hitNormal = normal;
        return fraction;
    }
};

// The nearest collider a swept sphere touches, with the same layer and trigger filters as rays.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to) {}
    int layerMask = kAllLayers;
    bool hitTriggers = false;
    ColliderRec* hitRec = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        BodyRec* b = RecOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        if (!b || b->colliders.empty()) return false;
        return b->kind != BodyRec::Trigger || hitTriggers;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        BodyRec* b = RecOf(r.m_hitCollisionObject);
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* cr = ColliderAt(b, idx);
        if (!cr || !(LayerBit(cr->c->gameObject().layer) & layerMask)) return m_closestHitFraction;
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        hitRec = cr;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};
}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    Filter filter;
    btEmptyShape emptyShape;

    std::vector<Rigidbody*> bodies;          // registration order
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<WheelCollider*> wheels;
    std::vector<std::unique_ptr<BodyRec>> objects;  // creation order
    uint64_t nextId = 1;
    bool dirty = false;
    uint64_t hierarchySeen = 0;  // Transform::hierarchyVersion() at the last flush
    uint64_t flushes = 0;

    std::vector<Pair> triggers;  // overlapping at the last step
    std::unordered_set<PairKey, PairHash> triggerSet;
    std::unordered_set<PairKey, PairHash> touchSet;

    Impl() {
        world.setGravity({0, -9.81f, 0});
        world.setForceUpdateAllAabbs(false);
        world.getPairCache()->setOverlapFilterCallback(&filter);
        world.getSolverInfo().m_numIterations = 10;
    }
    ~Impl() {
        for (auto& o : objects) RemoveFromWorld(*o);
    }

    // ---- Bullet objects ----

    void AddToWorld(BodyRec& b, int group, int mask) {
        if (btRigidBody* body = b.body())
            world.addRigidBody(body, group, mask);
        else
            world.addCollisionObject(b.obj.get(), group, mask);
        b.inWorld = true;
    }
    void RemoveFromWorld(BodyRec& b) {
        if (!b.inWorld) return;
        if (btRigidBody* body = b.body())
            world.removeRigidBody(body);
        else
            world.removeCollisionObject(b.obj.get());
        b.inWorld = false;
    }

    BodyRec* NewObject(BodyRec::Kind kind) {
        objects.push_back(std::make_unique<BodyRec>());
        BodyRec* b = objects.back().get();
        b->kind = kind;
        b->id = nextId++;
        b->rebuild = kind == BodyRec::Body;  // a static or trigger object is built once, in Place
        return b;
    }
    void DeleteObject(BodyRec* b) {
        RemoveFromWorld(*b);
        std::erase_if(objects, [b](auto& o) { return o.get() == b; });
    }

    void BuildShape(ColliderRec& cr, bool convex) {
        Collider& c = *cr.c;
        cr.shape = c.Shape();
        cr.center = c.center;
        cr.trigger = c.isTrigger;
        cr.friction = c.friction;
        cr.bounciness = c.bounciness;
        cr.scale = AbsScale(c.transform());
        Vec3 s = cr.scale, d = cr.shape.dims;
        cr.mesh.reset();
        switch (cr.shape.kind) {
            case ColliderShape::Box:
                cr.bt = std::make_unique<btBoxShape>(BT(glm::max(d * s * 0.5f, Vec3(0.001f))));
                break;
            case ColliderShape::Sphere:
                cr.bt = std::make_unique<btSphereShape>(std::max(0.001f, d.x * std::max({s.x, s.y, s.z})));
                break;
            case ColliderShape::Capsule: {
                int axis = std::clamp(int(d.z), 0, 2);
                float along = s[axis], across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
                float radius = std::max(0.001f, d.x * across);
                float straight = std::max(0.0f, d.y * along - 2 * radius);
                if (axis == 0) cr.bt = std::make_unique<btCapsuleShapeX>(radius, straight);
                else if (axis == 2) cr.bt = std::make_unique<btCapsuleShapeZ>(radius, straight);
                else cr.bt = std::make_unique<btCapsuleShape>(radius, straight);
                break;
            }
            case ColliderShape::Mesh: {
                const MeshCollider::Data* m = static_cast<MeshCollider&>(c).mesh();
                bool ok = m && m->indices.size() >= 3;
                if (ok)
                    for (uint32_t i : m->indices)
                        if (i >= m->vertices.size()) ok = false;
                if (!ok) {
                    LogWarning("MeshCollider on {} has no usable triangles; it collides as a small box",
                               c.gameObject().name);
                    cr.bt = std::make_unique<btBoxShape>(btVector3(0.01f, 0.01f, 0.01f));
                    break;
                }
                if (convex) {
                    auto hull = std::make_unique<btConvexHullShape>();
                    for (const Vec3& v : m->vertices) hull->addPoint(BT(v * s), false);
                    hull->recalcLocalAabb();
                    cr.bt = std::move(hull);
                } else {
                    cr.mesh = std::make_unique<btTriangleMesh>();
                    for (size_t i = 0; i + 2 < m->indices.size(); i += 3)
                        cr.mesh->addTriangle(BT(m->vertices[m->indices[i]] * s), BT(m->vertices[m->indices[i + 1]] * s),
                                             BT(m->vertices[m->indices[i + 2]] * s));
                    cr.bt = std::make_unique<btBvhTriangleMeshShape>(cr.mesh.get(), true);
                }
                break;
            }
        }
    }

    // The nearest registered body at or above an object.
    Rigidbody* OwnerBody(const Transform& from) const {
        for (const Transform* t = &from; t; t = t->parent())
            if (Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>(); rb && rb->world_.p) return rb;
        return nullptr;
    }

    void Detach(ColliderRec& cr) {
        BodyRec* o = cr.owner;
        cr.owner = nullptr;
        cr.child = -1;
        if (!o) return;
        if (o->kind == BodyRec::Body) {
            std::erase(o->colliders, &cr);
            o->rebuild = true;
            dirty = true;
            // The compound points at the shape until it is rebuilt.
            if (cr.bt) o->retired.push_back(std::move(cr.bt));
        } else {
            DeleteObject(o);
        }
    }

    void Place(ColliderRec& cr, Rigidbody* rb) {
        cr.rb = rb;
        BuildShape(cr, rb && !cr.trigger);
        if (!cr.trigger && rb) {
            BodyRec* b = rb->rec_.p;
            b->colliders.push_back(&cr);
            b->rebuild = true;
            cr.owner = b;
            cr.chain.Take(&cr.c->transform(), &rb->transform());
            return;
        }
        BodyRec* o = NewObject(cr.trigger ? BodyRec::Trigger : BodyRec::Static);
        o->rb = rb;
        o->colliders.push_back(&cr);
        cr.owner = o;
        o->obj = std::make_unique<btCollisionObject>();
        o->obj->setCollisionShape(cr.bt.get());
        o->obj->setUserPointer(o);
        o->obj->setWorldTransform(ColliderPose(*cr.c));
        o->obj->setFriction(cr.friction);
        o->obj->setRestitution(cr.bounciness);
        int flags = 0, group = kStatic, mask = kDynamic | kBodyTrigger;
        if (cr.trigger) {
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            group = rb ? kBodyTrigger : kTrigger;
            mask = rb ? kAllGroups : (kDynamic | kKinematic | kBodyTrigger);
        }
        if (rb) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            o->obj->setActivationState(DISABLE_DEACTIVATION);
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            o->obj->setActivationState(ISLAND_SLEEPING);
        }
        o->obj->setCollisionFlags(flags);
        cr.chain.Take(&cr.c->transform(), nullptr);
        AddToWorld(*o, group, mask);
    }

    // Re-creates a body's compound and mass properties; keeps its velocity.
    void RebuildBody(BodyRec& b) {
        b.rebuild = false;
        Rigidbody& rb = *b.rb;
        btRigidBody* body = b.body();
        btVector3 v = BT(rb.velocity_), w = BT(rb.angularVelocity_);
        if (body) {
            v = body->getLinearVelocity();
            w = body->getAngularVelocity();
            if (b.com != rb.com_) v += w.cross(BT(rb.transform().rotation() * (rb.com_ - b.com)));
        }
        RemoveFromWorld(b);
        std::sort(b.colliders.begin(), b.colliders.end(), [](auto* x, auto* y) { return x->id < y->id; });
        const Transform& bt = rb.transform();
        Quat bodyRot = bt.rotation();
        Vec3 bodyPos = bt.position();
        Quat inv = glm::inverse(bodyRot);
        b.compound = std::make_unique<btCompoundShape>(false, int(b.colliders.size()));
        float friction = 0, bounce = 0;
        for (size_t i = 0; i < b.colliders.size(); ++i) {
            ColliderRec* cr = b.colliders[i];
            cr->child = int(i);
            btTransform pose = ColliderPose(*cr->c);
            Vec3 local = inv * (GV(pose.getOrigin()) - bodyPos) - rb.com_;
            Quat lr = inv * GQ(pose.getRotation());
            b.compound->addChildShape(btTransform(BT(lr), BT(local)), cr->bt.get());
            friction += cr->friction;
            bounce += cr->bounciness;
            cr->chain.Take(&cr->c->transform(), &bt);
        }
        btCollisionShape* shape = b.colliders.empty() ? static_cast<btCollisionShape*>(&emptyShape) : b.compound.get();
        b.retired.clear();
        if (!body) {
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape);
            b.obj = std::make_unique<btRigidBody>(info);
            b.obj->setUserPointer(&b);
            body = b.body();
        }
        body->setCollisionShape(shape);
        if (!b.colliders.empty()) {
            body->setFriction(friction / float(b.colliders.size()));
            body->setRestitution(bounce / float(b.colliders.size()));
        }
        b.com = rb.com_;
        body->setWorldTransform(btTransform(BT(bodyRot), BT(bodyPos + bodyRot * b.com)));
        body->setInterpolationWorldTransform(body->getWorldTransform());
        ApplySettings(b);
        if (!b.kinematic) {
            body->setLinearVelocity(v);
            body->setAngularVelocity(w);
        }
        b.chain.Take(&bt, nullptr);
    }

    // Mass, kinematic switch, damping and gravity, then (re)adds the body to the world.
    void ApplySettings(BodyRec& b) {
        Rigidbody& rb = *b.rb;
        btRigidBody* body = b.body();
        RemoveFromWorld(b);
        b.kinematic = rb.isKinematic;
        b.mass = rb.mass;
        b.drag = rb.drag;
        b.angularDrag = rb.angularDrag;
        b.gravity = rb.useGravity;
        int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (b.colliders.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (b.kinematic) {
            body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setMassProps(0, btVector3(0, 0, 0));
            body->setLinearVelocity({0, 0, 0});
            body->setAngularVelocity({0, 0, 0});
        } else {
            body->setCollisionFlags(flags);
            float m = std::max(1e-4f, rb.mass);
            btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m);
            if (!b.colliders.empty()) b.compound->calculateLocalInertia(m, inertia);
            body->setMassProps(m, inertia);
        }
        body->updateInertiaTensor();
        // Per-second drag as Bullet's damping fraction over one step of the fixed length.
        auto damping = [](float d) {
            const float dt = 0.02f;
            return std::clamp(1.0f - std::pow(1.0f + std::max(0.0f, d) * dt, -1.0f / dt), 0.0f, 1.0f);
        };
        body->setDamping(damping(rb.drag), damping(rb.angularDrag));
        body->setActivationState(DISABLE_DEACTIVATION);
        int group = b.kinematic ? kKinematic : kDynamic;
        int mask = b.kinematic ? (kDynamic | kTrigger | kBodyTrigger) : kAllGroups;
        AddToWorld(b, group, mask);
        body->setGravity(b.gravity && !b.kinematic ? world.getGravity() : btVector3(0, 0, 0));
        body->clearForces();
    }

    // Re-resolves which body every collider and wheel belongs to; runs only after a registration,
    // an edit or a reparenting, never on a quiet step.
    void Flush() {
        if (Transform::hierarchyVersion() != hierarchySeen) dirty = true;
        if (!dirty) return;
        dirty = false;
        hierarchySeen = Transform::hierarchyVersion();
        ++flushes;
        for (Rigidbody* rb : bodies)
            if (!rb->rec_.p) {
                BodyRec* b = NewObject(BodyRec::Body);
                b->rb = rb;
                rb->rec_.p = b;
            }
        for (auto& up : colliders) {
            ColliderRec& cr = *up;
            Rigidbody* rb = OwnerBody(cr.c->transform());
            if (cr.replace || rb != cr.rb || !cr.owner) {
                Detach(cr);
                Place(cr, rb);
                cr.replace = false;
            }
        }
        for (auto& o : objects)
            if (o->kind == BodyRec::Body) o->wheelCount = 0;
        for (WheelCollider* w : wheels) {
            w->body_.p = OwnerBody(w->transform());
            if (w->body_.p) w->body_.p->rec_.p->wheelCount++;
        }
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->kind == BodyRec::Body && objects[i]->rebuild) RebuildBody(*objects[i]);
    }

    // ---- one step ----

    void SyncIn(float dt) {
        for (auto& up : colliders) {
            ColliderRec& cr = *up;
            Collider& c = *cr.c;
            if (!(c.Shape() == cr.shape) || c.center != cr.center || c.isTrigger != cr.trigger ||
                c.friction != cr.friction || c.bounciness != cr.bounciness || AbsScale(c.transform()) != cr.scale) {
                cr.replace = true;
                dirty = true;
                continue;
            }
            if (!cr.owner || !cr.chain.Changed()) continue;
            if (cr.owner->kind == BodyRec::Body) {
                cr.owner->rebuild = true;
            } else if (!cr.rb) {
                cr.owner->obj->setWorldTransform(ColliderPose(c));
                world.updateSingleAabb(cr.owner->obj.get());
                cr.chain.Take(&c.transform(), nullptr);
            }
        }
        for (auto& o : objects)
            if (o->kind == BodyRec::Body && o->rb->com_ != o->com) o->rebuild = true;
        dirty = dirty || std::any_of(objects.begin(), objects.end(), [](auto& o) { return o->rebuild; });
        Flush();

        for (auto& up : objects) {
            BodyRec& b = *up;
            if (b.kind == BodyRec::Trigger && b.rb) {
                b.obj->setWorldTransform(ColliderPose(*b.colliders[0]->c));
                continue;
            }
            if (b.kind != BodyRec::Body) continue;
            Rigidbody& rb = *b.rb;
            btRigidBody* body = b.body();
            if (rb.isKinematic != b.kinematic || rb.mass != b.mass || rb.drag != b.drag ||
                rb.angularDrag != b.angularDrag || rb.useGravity != b.gravity)
                ApplySettings(b);
            const Transform& t = rb.transform();
            Quat r = t.rotation();
            if (b.chain.Changed()) {
                btTransform pose(BT(r), BT(t.position() + r * b.com));
                body->setWorldTransform(pose);
                body->setInterpolationWorldTransform(pose);
                world.updateSingleAabb(body);
                b.chain.Take(&t, nullptr);
            }
            b.preV = GV(body->getLinearVelocity());
            if (rb.movePosition_ || rb.moveRotation_) {
                Quat nr = rb.moveRotation_.value_or(r);
                Vec3 np = rb.movePosition_.value_or(t.position());
                btTransform pose(BT(nr), BT(np + nr * b.com));
                if (b.kinematic) {
                    b.preV = (GV(pose.getOrigin()) - GV(body->getWorldTransform().getOrigin())) / dt;
                    body->setWorldTransform(pose);  // the step derives the sweep velocity
                } else {
                    body->setWorldTransform(pose);
                    body->setInterpolationWorldTransform(pose);
                }
                world.updateSingleAabb(body);
            }
            if (!b.kinematic) {
                btVector3 dv = BT(rb.deltaV_);
                btVector3 dw = BT(rb.deltaW_ + rb.angularAccel_ * dt) +
                               body->getInvInertiaTensorWorld() * BT(rb.angularImpulse_);
                if (!dv.isZero()) body->setLinearVelocity(body->getLinearVelocity() + dv);
                if (!dw.isZero()) body->setAngularVelocity(body->getAngularVelocity() + dw);
                if (rb.force_ != Vec3(0)) body->applyCentralForce(BT(rb.force_));
                if (rb.torque_ != Vec3(0)) body->applyTorque(BT(rb.torque_));
            }
            rb.force_ = rb.torque_ = rb.deltaV_ = rb.angularImpulse_ = rb.deltaW_ = rb.angularAccel_ = Vec3(0);
        }
    }

    void SyncOut() {
        for (auto& up : objects) {
            BodyRec& b = *up;
            if (b.kind != BodyRec::Body) continue;
            Rigidbody& rb = *b.rb;
            bool moved = rb.movePosition_ || rb.moveRotation_;
            rb.movePosition_.reset();
            rb.moveRotation_.reset();
            if (b.kinematic && !moved) continue;
            const btTransform& pose = b.body()->getWorldTransform();
            Quat r = GQ(pose.getRotation());
            Transform& t = rb.transform();
            t.SetRotation(r);
            t.SetPosition(GV(pose.getOrigin()) - r * b.com);
            b.chain.Take(&t, nullptr);
        }
    }

    bool Cast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
              const Rigidbody* ignore, RaycastHit& out, ColliderRec** rec = nullptr) {
        float len = glm::length(dir);
        if (len < 1e-9f || !(maxDistance > 0)) return false;
        Vec3 d = dir / len;
        float dist = std::min(maxDistance, 1e6f);
        btVector3 from = BT(origin), to = BT(origin + d * dist);
        RayCallback cb;
        cb.rayFrom = from;
        cb.rayTo = to;
        cb.layerMask = layerMask;
        cb.hitTriggers = hitTriggers;
        cb.ignore = ignore;
        world.rayTest(from, to, cb);
        if (!cb.hitRec) return false;
        out.distance = cb.m_closestHitFraction * dist;
        out.point = origin + d * out.distance;
        out.normal = glm::normalize(GV(cb.hitNormal));
        out.collider = cb.hitRec->c;
        if (rec) *rec = cb.hitRec;
        return true;
    }

    bool Sweep(const Vec3& origin, float radius, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
               RaycastHit& out) {
        float len = glm::length(dir);
        if (len < 1e-9f || !(maxDistance > 0) || !(radius > 0)) return false;
        Vec3 d = dir / len;
        float dist = std::min(maxDistance, 1e6f);
        btSphereShape sphere(radius);
        btTransform from(btQuaternion::getIdentity(), BT(origin)), to(btQuaternion::getIdentity(), BT(origin + d * dist));
        SweepCallback cb(from.getOrigin(), to.getOrigin());
        cb.layerMask = layerMask;
        cb.hitTriggers = hitTriggers;
        world.convexSweepTest(&sphere, from, to, cb);
        if (!cb.hitRec || !cb.hasHit()) return false;
        out.distance = cb.m_closestHitFraction * dist;
        out.point = GV(cb.m_hitPointWorld);
        out.normal = glm::normalize(GV(cb.m_hitNormalWorld));
        out.collider = cb.hitRec->c;
        return true;
    }

    // ---- wheels ----

    Vec3 PointVelocity(const BodyRec* b, const Vec3& p) const {
        if (!b || b->kind != BodyRec::Body) return Vec3(0);
        const btRigidBody* body = b->body();
        return GV(body->getVelocityInLocalPoint(BT(p) - body->getCenterOfMassPosition()));
    }

    void SimulateWheel(WheelCollider& w, float dt) {
        Rigidbody* rb = w.body_.p;
        BodyRec* b = rb ? rb->rec_.p : nullptr;
        const float r = std::max(0.01f, w.radius);
        const float D = std::max(0.0f, w.suspensionDistance);
        const float inertia = 0.5f * std::max(0.01f, w.mass) * r * r;
        const Transform& t = w.transform();
        Quat rot = t.rotation();
        Vec3 up = rot * Vec3(0, 1, 0);
        Vec3 top = t.position() + rot * w.center;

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
        w.grounded_ = b && Cast(top, -up, D + r, kAllLayers, false, rb, hit, &groundRec);
        if (!w.grounded_) {
            w.travel_ = D;
            w.hitCollider_.Reset();
            w.hit_ = WheelHit{};
            freeSpin();
            finish();
            return;
        }
        w.travel_ = std::clamp(hit.distance - r, 0.0f, D);
        float compression = D - (hit.distance - r);  // beyond D once past the bump stop
        const BodyRec* ground = groundRec ? groundRec->owner : nullptr;
        Vec3 v = PointVelocity(b, hit.point) - PointVelocity(ground, hit.point);
        Vec3 n = hit.normal;

        btVector3 g = world.getGravity();
        float gmag = g.length();
        float share = rb->mass / float(std::max(1, b->wheelCount));
        float upness = gmag > 0 ? std::max(0.0f, -glm::dot(up, GV(g) / gmag)) : 0.0f;
        float carried = share * gmag * upness;
        const JointSpring& s = w.suspensionSpring;
        const float closing = -glm::dot(v, up);
        float fs = carried + s.spring * (compression - s.targetPosition * D) + s.damper * closing;
        // The bump stop is stiff and well damped, so a hard landing settles instead of bouncing.
        if (compression > D) fs += 10.0f * s.spring * (compression - D) + 3.0f * s.damper * closing;
        fs = std::max(0.0f, fs);

        Vec3 fwd0 = AngleAxis(w.steerAngle, up) * (rot * Vec3(0, 0, 1));
        Vec3 fwd = fwd0 - n * glm::dot(fwd0, n);
        fwd = glm::length(fwd) > 1e-6f ? glm::normalize(fwd) : Vec3(0, 0, 1);
        Vec3 side = glm::normalize(glm::cross(n, fwd));
        float vx = glm::dot(v, fwd), vy = glm::dot(v, side);
        float sx = w.omega_ * r - vx;

        w.hit_ = WheelHit{hit.point, n, fwd, side, fs, sx, vy, hit.collider};
        w.hitCollider_.Reset(hit.collider);
        btRigidBody* body = b->body();
        if (b->kinematic) {
            w.omega_ = vx / r;
            finish();
            return;
        }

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
        float fyStop = std::fabs(vy) * share / dt;
        fx = std::clamp(fx, -fxStop, fxStop);
        fy = std::clamp(fy, -fyStop, fyStop);
        // Both directions share one grip budget.
        float px = ff.Peak() * std::fabs(ff.stiffness) * load, py = sf.Peak() * std::fabs(sf.stiffness) * load;
        if (px > 0 && py > 0) {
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
        if (ground && ground->kind == BodyRec::Body && !ground->kinematic) {
            btRigidBody* gb = ground->body();
            gb->applyForce(BT(-force), BT(hit.point) - gb->getCenterOfMassPosition());
        }
    }

    // ---- callbacks ----

    struct Event {
        enum Kind { TriggerEnter, TriggerExit, CollisionEnter, CollisionStay } kind;
        Ref<Collider> self, other;
        Ref<Rigidbody> selfBody;
        Collision collision;
    };

    void Gather(std::vector<Event>& events) {
        std::vector<Pair> nowTriggers;
        std::unordered_set<PairKey, PairHash> nowTriggerSet;
        std::vector<Touch> touches;
        std::unordered_map<PairKey, size_t, PairHash> touchIndex;
        int count = dispatcher.getNumManifolds();
        for (int i = 0; i < count; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            BodyRec* b0 = RecOf(m->getBody0());
            BodyRec* b1 = RecOf(m->getBody1());
            if (!b0 || !b1) continue;
            bool trig = b0->kind == BodyRec::Trigger || b1->kind == BodyRec::Trigger;
            for (int j = 0; j < m->getNumContacts(); ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                float dist = pt.getDistance();
                ColliderRec* c0 = ColliderAt(b0, pt.m_index0);
                ColliderRec* c1 = ColliderAt(b1, pt.m_index1);
                if (!c0 || !c1 || UnitId(c0) == UnitId(c1)) continue;
                PairKey key = KeyOf(c0, c1);
                if (trig) {
                    if (dist > 0) continue;
                    if (nowTriggerSet.insert(key).second) nowTriggers.push_back({key, c0, c1});
                    continue;
                }
                if (dist > kTouchDistance) continue;
                auto [it, fresh] = touchIndex.emplace(key, touches.size());
                if (fresh) touches.push_back({key, c0, c1, {}, Vec3(0)});
                Touch& tc = touches[it->second];
                bool swapped = UnitId(tc.a) != UnitId(c0);
                Vec3 nrm = GV(pt.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
                Vec3 at = GV((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                if (swapped) std::swap(c0, c1);
                tc.contacts.push_back({at, nrm, dist, c0->c, c1->c});
                tc.impulseOnA += nrm * float(pt.getAppliedImpulse());
            }
        }
        for (const Pair& p : triggers)
            if (!nowTriggerSet.count(p.key)) AddPair(events, Event::TriggerExit, p.a, p.b);
        for (const Pair& p : nowTriggers)
            if (!triggerSet.count(p.key)) AddPair(events, Event::TriggerEnter, p.a, p.b);
        std::unordered_set<PairKey, PairHash> nowTouchSet;
        for (Touch& tc : touches) {
            nowTouchSet.insert(tc.key);
            Event::Kind kind = touchSet.count(tc.key) ? Event::CollisionStay : Event::CollisionEnter;
            AddTouch(events, kind, tc);
        }
        triggers = std::move(nowTriggers);
        triggerSet = std::move(nowTriggerSet);
        touchSet = std::move(nowTouchSet);
    }

    static Rigidbody* BodyOfRec(const ColliderRec* cr) { return cr->rb && cr->rb->rec_.p ? cr->rb : nullptr; }

    void AddPair(std::vector<Event>& events, Event::Kind kind, ColliderRec* a, ColliderRec* b) {
        events.push_back({kind, a->ref, b->ref, BodyOfRec(a), {}});
        events.push_back({kind, b->ref, a->ref, BodyOfRec(b), {}});
    }

    void AddTouch(std::vector<Event>& events, Event::Kind kind, const Touch& tc) {
        auto velocity = [](const ColliderRec* cr) {
            return cr->owner && cr->owner->kind == BodyRec::Body ? cr->owner->preV : Vec3(0);
        };
        Vec3 va = velocity(tc.a), vb = velocity(tc.b);
        Event ea{kind, tc.a->ref, tc.b->ref, BodyOfRec(tc.a), {}};
        ea.collision.collider = tc.b->c;
        ea.collision.rigidbody = BodyOfRec(tc.b);
        ea.collision.relativeVelocity = vb - va;
        ea.collision.impulse = tc.impulseOnA;
        ea.collision.contacts = tc.contacts;
        Event eb{kind, tc.b->ref, tc.a->ref, BodyOfRec(tc.b), {}};
        eb.collision.collider = tc.a->c;
        eb.collision.rigidbody = BodyOfRec(tc.a);
        eb.collision.relativeVelocity = va - vb;
        eb.collision.impulse = -tc.impulseOnA;
        for (ContactPoint cp : tc.contacts) {
            cp.normal = -cp.normal;
            std::swap(cp.thisCollider, cp.otherCollider);
            eb.collision.contacts.push_back(cp);
        }
        events.push_back(std::move(ea));
        events.push_back(std::move(eb));
    }

    // The callbacks go to the body's object and, if different, to the collider's own object.
    static void Deliver(Event& e) {
        Collider* self = e.self.get();
        Collider* other = e.other.get();
        if (!self || !other) return;
        GameObject* targets[2] = {e.selfBody ? &e.selfBody->gameObject() : nullptr, &self->gameObject()};
        if (targets[0] == targets[1]) targets[1] = nullptr;
        Engine* engine = Engine::HasCurrent() ? &Engine::Current() : nullptr;
        for (GameObject* obj : targets) {
            if (!obj || obj->destroyed() || !obj->activeInHierarchy()) continue;
            for (size_t i = 0; i < obj->components().size(); ++i) {
                Component* c = obj->components()[i].get();
                if (!c->isActiveAndEnabled() || !e.self || !e.other) continue;
                auto call = [&] {
                    switch (e.kind) {
                        case Event::TriggerEnter: c->OnTriggerEnter(*other); break;
                        case Event::TriggerExit: c->OnTriggerExit(*other); break;
                        case Event::CollisionEnter: c->OnCollisionEnter(e.collision); break;
                        case Event::CollisionStay: c->OnCollisionStay(e.collision); break;
                    }
                };
                static const char* names[] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter", "OnCollisionStay"};
                if (engine)
                    engine->Guard(*c, names[e.kind], call);
                else
                    call();
            }
        }
    }

    void ForgetPairs(const ColliderRec* cr) {
        auto involves = [cr](const Pair& p) { return p.a == cr || p.b == cr; };
        for (const Pair& p : triggers)
            if (involves(p)) triggerSet.erase(p.key);
        std::erase_if(triggers, involves);
        if (UnitId(cr) == cr->id)
            std::erase_if(touchSet, [cr](const PairKey& k) { return k.a == cr->id || k.b == cr->id; });
    }
};

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { g_lastWorld = this; }

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world must not call back into it.
    for (Rigidbody* rb : impl_->bodies) rb->world_.p = nullptr, rb->rec_.p = nullptr;
    for (auto& cr : impl_->colliders) cr->c->world_.p = nullptr, cr->c->rec_.p = nullptr;
    for (WheelCollider* w : impl_->wheels) w->world_.p = nullptr, w->body_.p = nullptr;
    if (g_lastWorld == this) g_lastWorld = nullptr;
}

PhysicsWorld* PhysicsWorld::Find() {
    if (!Engine::HasCurrent()) return nullptr;
    return Engine::Current().FindService<PhysicsWorld>();
}

PhysicsWorld& PhysicsWorld::Get() {
    if (PhysicsWorld* w = Find()) return *w;
    return *Engine::Current().AddService(std::make_unique<PhysicsWorld>());
}

Vec3 PhysicsWorld::gravity() const { return GV(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& g) {
    impl_->world.setGravity(BT(g));
    // A mismatch makes the next step re-apply every body's settings, gravity included.
    for (auto& o : impl_->objects)
        if (o->kind == BodyRec::Body) o->gravity = !o->rb->useGravity;
}

int PhysicsWorld::bodyCount() const { return int(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return int(impl_->colliders.size()); }
uint64_t PhysicsWorld::flushCount() const { return impl_->flushes; }

void PhysicsWorld::Add(Collider& c) {
    if (c.rec_.p) return;
    auto cr = std::make_unique<ColliderRec>();
    cr->c = &c;
    cr->ref.Reset(&c);
    cr->id = impl_->nextId++;
    c.rec_.p = cr.get();
    c.world_.p = this;
    impl_->colliders.push_back(std::move(cr));
    impl_->dirty = true;
}

void PhysicsWorld::Remove(Collider& c) {
    ColliderRec* cr = c.rec_.p;
    if (!cr) return;
    impl_->ForgetPairs(cr);
    impl_->Detach(*cr);
    c.rec_.p = nullptr;
    c.world_.p = nullptr;
    std::erase_if(impl_->colliders, [cr](auto& p) { return p.get() == cr; });
}

void PhysicsWorld::Add(Rigidbody& rb) {
    if (rb.world_.p) return;
    rb.world_.p = this;
    impl_->bodies.push_back(&rb);
    impl_->dirty = true;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    if (rb.world_.p != this) return;
    if (BodyRec* b = rb.rec_.p) {
        // Keep the velocity for a later re-enable.
        if (btRigidBody* body = b->body()) {
            rb.velocity_ = GV(body->getLinearVelocity());
            rb.angularVelocity_ = GV(body->getAngularVelocity());
        }
        for (ColliderRec* cr : b->colliders) cr->owner = nullptr, cr->child = -1, cr->rb = nullptr;
        for (auto& cr : impl_->colliders)
            if (cr->rb == &rb) cr->rb = nullptr, cr->replace = true;
        impl_->DeleteObject(b);
    }
    for (WheelCollider* w : impl_->wheels)
        if (w->body_.p == &rb) w->body_.p = nullptr;
    rb.rec_.p = nullptr;
    rb.world_.p = nullptr;
    std::erase(impl_->bodies, &rb);
    impl_->dirty = true;
}

void PhysicsWorld::Add(WheelCollider& w) {
    if (w.world_.p) return;
    w.world_.p = this;
    impl_->wheels.push_back(&w);
    impl_->dirty = true;
}

void PhysicsWorld::Remove(WheelCollider& w) {
    if (w.world_.p != this) return;
    w.world_.p = nullptr;
    w.body_.p = nullptr;
    w.grounded_ = false;
    std::erase(impl_->wheels, &w);
    impl_->dirty = true;
}

Rigidbody* PhysicsWorld::BodyOf(const Collider& c) const {
    if (c.rec_.p && !impl_->dirty && Transform::hierarchyVersion() == impl_->hierarchySeen) return c.rec_.p->rb;
    return impl_->OwnerBody(c.transform());
}

Rigidbody* PhysicsWorld::BodyOf(const WheelCollider& w) {
    impl_->Flush();
    return w.body_.p;
}

bool PhysicsWorld::ReadVelocity(const Rigidbody& rb, Vec3& v, Vec3& w) const {
    BodyRec* b = rb.rec_.p;
    if (!b || !b->obj) return false;
    v = GV(b->body()->getLinearVelocity());
    w = GV(b->body()->getAngularVelocity());
    return true;
}

void PhysicsWorld::WriteVelocity(Rigidbody& rb, const Vec3* v, const Vec3* w) {
    BodyRec* b = rb.rec_.p;
    if (!b || !b->obj || b->kinematic) return;
    if (v) b->body()->setLinearVelocity(BT(*v));
    if (w) b->body()->setAngularVelocity(BT(*w));
}

void PhysicsWorld::OnObjectDestroyed(GameObject& obj) {
    for (auto& c : obj.components()) {
        if (auto* col = As<Collider>(c.get()); col && col->world_.p == this) Remove(*col);
        else if (auto* rb = As<Rigidbody>(c.get()); rb && rb->world_.p == this) Remove(*rb);
        else if (auto* w = As<WheelCollider>(c.get()); w && w->world_.p == this) Remove(*w);
    }
}

void PhysicsWorld::Step(float dt) {
    if (!(dt > 0)) return;
    Impl& m = *impl_;
    m.SyncIn(dt);
    for (size_t i = 0; i < m.wheels.size(); ++i) m.SimulateWheel(*m.wheels[i], dt);
    m.world.stepSimulation(dt, 0, dt);
    m.SyncOut();
    m.world.updateAabbs();  // so queries between steps see where bodies are now
    std::vector<Impl::Event> events;
    m.Gather(events);
    for (auto& e : events) Impl::Deliver(e);
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           int layerMask, QueryTriggers triggers) {
    impl_->Flush();
    return impl_->Cast(origin, direction, maxDistance, layerMask, triggers == QueryTriggers::Collide, nullptr, hit);
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                              RaycastHit& hit, int layerMask, QueryTriggers triggers) {
    impl_->Flush();
    return impl_->Sweep(origin, radius, direction, maxDistance, layerMask, triggers == QueryTriggers::Collide, hit);
}

namespace Physics {
bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, float maxDistance, RaycastHit& hit,
                int layerMask, QueryTriggers triggers) {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w && w->SphereCast(origin, radius, direction, maxDistance, hit, layerMask, triggers);
}
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit, int layerMask,
             QueryTriggers triggers) {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w && w->Raycast(origin, direction, maxDistance, hit, layerMask, triggers);
}
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, maxDistance, hit, layerMask);
}
Vec3 gravity() {
    PhysicsWorld* w = PhysicsWorld::Find();
    return w ? w->gravity() : Vec3(0, -9.81f, 0);
}
}  // namespace Physics

}  // namespace engine
