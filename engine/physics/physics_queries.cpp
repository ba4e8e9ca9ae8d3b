// Rays and sphere sweeps against the world's colliders; boxes are tested exactly here.
#include "engine/physics/world_impl.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Exact ray against a box in its own frame (Bullet's convex ray test drifts by decimetres on
// large boxes such as the ground). Returns the entry fraction and the face normal.
bool RayBox(const btTransform& pose, const btVector3& half, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal) {
    // Work in the box's own frame, where its faces lie at plus and minus half on each axis. The
    // ray becomes o + t * d with t from 0 at its start to 1 at its end, and as the pose only turns
    // and moves, that t is also the world fraction.
    btTransform inv = pose.inverse();
    btVector3 o = inv * from, d = inv * to - o;
    btScalar tMin = 0, tMax = 1;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces has no crossing to divide for: it misses if it
        // starts outside them, and otherwise this axis sets no limit.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        // The ray is between this axis's two faces from t0 to t1, and inside the box where all
        // three spans overlap. With half 1, o -3 and d 4, t0 is 0.5 and t1 is 1, so the ray enters
        // halfway along through the negative face.
        btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
        btScalar s = -1;
        // A ray heading down the axis meets the positive face first, so the span is turned round
        // and the normal's sign with it.
        if (t0 > t1) std::swap(t0, t1), s = 1;
        // The latest entry wins, and its axis gives the face that is hit. The comparison is strict
        // against a start of 0, so a box the ray begins inside or right on leaves axis at -1.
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

// Keeps the nearest hit of one ray. rayFrom and rayTo must be set before the test, because the box
// tests measure from them and not from what Bullet passes in. A null hitRec after the test means
// nothing was hit.
struct RayCallback : btCollisionWorld::RayResultCallback {
    btVector3 rayFrom, rayTo;
    int layerMask = kAllLayers;
    bool hitTriggers = false;
    const Rigidbody* ignore = nullptr;
    ColliderRec* hitRec = nullptr;
    btVector3 hitNormal{0, 1, 0};

    // Boxes are tested here, exactly; Bullet's own test runs only for the other shapes.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Filters an object and, if it holds nothing but boxes, also tests it on the spot. One
        // collider of another shape sends the whole object to Bullet, and its boxes are then
        // measured again in addSingleResult.
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        BodyRec* b = RecOf(obj);
        if (!b || b->colliders.empty()) return false;
        if (b->kind == BodyRec::Trigger && !hitTriggers) return false;
        if (ignore && b->rb == ignore) return false;
        for (ColliderRec* cr : b->colliders)
            if (cr->shape.kind != ColliderShape::Box) return true;
        // The override is const but has to record hits, hence the cast. Each hit also lowers
        // m_closestHitFraction, which shortens the search for the objects that follow.
        auto* self = const_cast<RayCallback*>(this);
        for (ColliderRec* cr : b->colliders) {
            btTransform pose = obj->getWorldTransform();
            // A body's object pose is its centre of mass, so the compound's child transform is
            // needed to reach the box. A static or trigger object carries the collider's own pose.
            if (b->kind == BodyRec::Body) pose = pose * b->compound->getChildTransform(cr->child);
            self->TryBox(obj, cr, pose);
        }
        // The boxes are done, so Bullet must not run its own test on them as well.
        return false;
    }
    void TryBox(const btCollisionObject* obj, ColliderRec* cr, const btTransform& pose) {
        if (!(LayerBit(cr->c->gameObject().layer) & layerMask)) return;
        btScalar fraction;
        btVector3 normal;
        btVector3 half = static_cast<btBoxShape*>(cr->bt.get())->getHalfExtentsWithMargin();
        // An equal fraction is accepted, so a box touched exactly at the ray's end, fraction 1,
        // still counts as a hit.
        if (!RayBox(pose, half, rayFrom, rayTo, fraction, normal) || fraction > m_closestHitFraction) return;
        m_closestHitFraction = fraction;
        m_collisionObject = obj;
        hitRec = cr;
        hitNormal = normal;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        BodyRec* b = RecOf(r.m_collisionObject);
        // For a child of a compound Bullet reports the child's index in the triangle index field,
        // and ColliderAt uses it to find which of the body's colliders was hit.
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* cr = ColliderAt(b, idx);
        // Returning the old fraction leaves the search as it was, so a filtered collider does not
        // hide what lies behind it.
        if (!cr || !(LayerBit(cr->c->gameObject().layer) & layerMask)) return m_closestHitFraction;
        btScalar fraction = r.m_hitFraction;
        btVector3 normal = normalInWorldSpace
                               ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A box that shares its body with other shapes arrives here with Bullet's approximate hit.
        // RayBox replaces both fraction and normal, and if it finds no entry the hit is dropped.
        if (cr->shape.kind == ColliderShape::Box) {
            btTransform pose = r.m_collisionObject->getWorldTransform();
            if (b->kind == BodyRec::Body && cr->child >= 0) pose = pose * b->compound->getChildTransform(cr->child);
            btVector3 half = static_cast<btBoxShape*>(cr->bt.get())->getHalfExtentsWithMargin();
            if (!RayBox(pose, half, rayFrom, rayTo, fraction, normal)) return m_closestHitFraction;
        }
        // The fraction may have changed since Bullet compared it, so it has to be held against the
        // nearest hit again.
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
        if (b->kind == BodyRec::Trigger && !hitTriggers) return false;
        // A body with no collider on the mask's layers could only give hits addSingleResult drops,
        // so it is not swept at all (the chase camera's sweeps start inside the player's own car).
        for (ColliderRec* cr : b->colliders)
            if (LayerBit(cr->c->gameObject().layer) & layerMask) return true;
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // A compound hit needs the layer test here too: needsCollision lets a body through when
        // just one of its colliders is on the mask.
        BodyRec* b = RecOf(r.m_hitCollisionObject);
        int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRec* cr = ColliderAt(b, idx);
        if (!cr || !(LayerBit(cr->c->gameObject().layer) & layerMask)) return m_closestHitFraction;
        // This must come before hitRec is set. The base class stores point, normal and fraction
        // for whatever it is given, and hitRec has to name the collider those belong to.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        hitRec = cr;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};
}  // namespace

// Collects the tree leaves that touch the box lo..hi, so that several short rays inside it can
// share one walk of the tree. leaves_ holds raw node pointers, so no object may enter or leave the
// broadphase while the batch is in use.
void Broadphase::Batch(const btVector3& lo, const btVector3& hi) {
    lo_ = lo;
    hi_ = hi;
    batched_ = true;
    leaves_.clear();
    const btVector3 slack(0.01f, 0.01f, 0.01f);  // far beyond the rounding of a ray's box test
    const btDbvtVolume box = btDbvtVolume::FromMM(lo - slack, hi + slack);
    // The same walk as the tree's ray test: the second child first.
    for (const btDbvt& set : m_sets) {
        if (!set.m_root) continue;
        // An explicit stack instead of recursion; being a member, it keeps its memory from one
        // batch to the next.
        stack_.assign(1, set.m_root);
        while (!stack_.empty()) {
            const btDbvtNode* n = stack_.back();
            stack_.pop_back();
            // A node holds all its children's volumes, so a miss here rules out the whole branch.
            if (!Intersect(n->volume, box)) continue;
            if (n->isinternal()) {
                stack_.push_back(n->childs[0]);
                stack_.push_back(n->childs[1]);
            } else {
                leaves_.push_back(n);
            }
        }
    }
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
    auto inside = [this](const btVector3& p) {
        return p.x() >= lo_.x() && p.y() >= lo_.y() && p.z() >= lo_.z() && p.x() <= hi_.x() && p.y() <= hi_.y() &&
               p.z() <= hi_.z();
    };
    // The list answers only for thin rays within the batched box. A box is convex, so having both
    // ends inside puts the whole ray inside; a ray with thickness or an end outside takes the
    // normal tree walk.
    if (!batched_ || !aabbMin.isZero() || !aabbMax.isZero() || !inside(rayFrom) || !inside(rayTo)) {
        btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
        return;
    }
    // A leaf a ray passes lies inside every box up its tree, so the ray would have reached it.
    btVector3 bounds[2];
    for (const btDbvtNode* leaf : leaves_) {
        bounds[0] = leaf->volume.Mins() - aabbMax;
        bounds[1] = leaf->volume.Maxs() - aabbMin;
        btScalar tmin = 1, lambdaMin = 0;
        // This is the bounds test the tree would make at a leaf. Those that pass go to the
        // callback, which runs needsCollision and the shape test.
        if (btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, tmin, lambdaMin,
                       rayCallback.m_lambda_max))
            rayCallback.process(static_cast<const btBroadphaseProxy*>(leaf->data));
    }
}

bool PhysicsWorld::Impl::Cast(const Vec3& origin, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
          const Rigidbody* ignore, RaycastHit& out, ColliderRec** rec) {
    // A direction of no length is refused before the division, and the negated comparison turns
    // away a NaN distance along with zero and negative ones. On any false return, out is left
    // untouched.
    float len = glm::length(dir);
    if (len < 1e-9f || !(maxDistance > 0)) return false;
    Vec3 d = dir / len;
    // The cap keeps the end point finite when the caller asks for an unlimited distance.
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
    // The fraction is of the capped length, not of maxDistance: 0.25 of a 20 unit ray gives a
    // distance of 5.
    out.distance = cb.m_closestHitFraction * dist;
    out.point = origin + d * out.distance;
    out.normal = glm::normalize(GV(cb.hitNormal));
    out.collider = cb.hitRec->c;
    if (rec) *rec = cb.hitRec;
    return true;
}

bool PhysicsWorld::Impl::Sweep(const Vec3& origin, float radius, const Vec3& dir, float maxDistance, int layerMask, bool hitTriggers,
           RaycastHit& out) {
    float len = glm::length(dir);
    // Refuses the same inputs as Cast, and a radius that is zero, negative or NaN.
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
    // This is how far the sphere's centre travels before contact, while out.point is the contact
    // itself. The two differ by about the radius in a head-on hit.
    out.distance = cb.m_closestHitFraction * dist;
    out.point = GV(cb.m_hitPointWorld);
    out.normal = glm::normalize(GV(cb.m_hitNormalWorld));
    out.collider = cb.hitRec->c;
    return true;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                           int layerMask, QueryTriggers triggers) {
    // Brings in colliders and bodies that were added, removed or reparented since the last step. A
    // plain move of a static collider is picked up later, by SyncIn.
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
    PhysicsWorld* w = FindService<PhysicsWorld>();
    // With no physics world registered as a service, a query simply reports no hit.
    return w && w->SphereCast(origin, radius, direction, maxDistance, hit, layerMask, triggers);
}
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit, int layerMask,
             QueryTriggers triggers) {
    PhysicsWorld* w = FindService<PhysicsWorld>();
    return w && w->Raycast(origin, direction, maxDistance, hit, layerMask, triggers);
}
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, maxDistance, hit, layerMask);
}
Vec3 gravity() {
    PhysicsWorld* w = FindService<PhysicsWorld>();
    // Without a world this returns the same gravity a new world starts with.
    return w ? w->gravity() : Vec3(0, -9.81f, 0);
}
}  // namespace Physics

}  // namespace engine

