// Contacts after a step: trigger and collision pairs compared with the last step's, then delivered.
#include "engine/physics/world_impl.h"

#include <cmath>

#include "engine/core/engine.h"

namespace engine {

namespace physics_detail {
namespace {
// Separating axes of two boxes (half extents ha, hb): the six face normals and the nine edge
// crossings. Touching counts as overlapping, as a contact at distance 0 does.
bool BoxesOverlap(const btTransform& ta, const btVector3& ha, const btTransform& tb, const btVector3& hb) {
    const btMatrix3x3& A = ta.getBasis();
    const btMatrix3x3& B = tb.getBasis();
    // All tests run in the first box's frame: t is the offset between centres along its axes, and
    // R[i][j] is the cosine between its axis i and the other box's axis j.
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    btScalar R[3][3], AbsR[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        const btVector3 ai = A.getColumn(i);
        t[i] = ai.dot(d);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = ai.dot(B.getColumn(j));
            // Near-parallel edges cross to almost nothing; the slack keeps that axis from
            // separating boxes that touch.
            AbsR[i][j] = std::fabs(R[i][j]) + btScalar(1e-6);
        }
    }
    // Two aligned boxes with half extents 1 and centres 2 apart give 2 > 1 + 1 plus slack, which
    // is false, so touching boxes are not separated here.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ha[i] + hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
            ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j] + hb[j])
            return false;
    // The axis is the cross product of edge i of one box and edge j of the other. Neither box has
    // extent along its own crossed edge, so two terms per box remain.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j];
            const btScalar rb = hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    // Convex boxes that none of the fifteen axes separates must overlap.
    return true;
}

// The boxes an object is made of: a lone box, or a body whose every collider is a box.
struct BoxSet {
    // Fixed arrays avoid an allocation per pair; a body with more boxes than this is left to
    // Bullet's own narrow phase.
    static constexpr int kMax = 8;
    int n = 0;
    btTransform pose[kMax];
    btVector3 half[kMax];
};
// Fills the set with world poses and half extents, and returns false for any other shape, in which
// case the set may be half filled and must not be used. Box i keeps its child index, which the
// caller passes to ColliderAt to name the collider.
bool BoxesOf(const btCollisionObject* o, const BodyRec* r, BoxSet& set) {
    const btCollisionShape* shape = o->getCollisionShape();
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        set.n = 1;
        set.pose[0] = o->getWorldTransform();
        set.half[0] = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        return true;
    }
    if (r->kind != BodyRec::Body || shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    set.n = compound->getNumChildShapes();
    if (set.n < 1 || set.n > BoxSet::kMax) return false;
    for (int i = 0; i < set.n; ++i) {
        const btCollisionShape* child = compound->getChildShape(i);
        if (child->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
        set.pose[i] = o->getWorldTransform() * compound->getChildTransform(i);
        set.half[i] = static_cast<const btBoxShape*>(child)->getHalfExtentsWithMargin();
    }
    return true;
}
}  // namespace

// A trigger needs only a yes or no, so pairs made of boxes are tested directly and noted in
// boxOverlaps, without a contact manifold, for Gather to pick up. Everything else takes Bullet's
// default path. The cast below requires this callback to be installed on a Dispatcher only.
void TriggerBoxesNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    BodyRec* a = RecOf(o0);
    BodyRec* b = RecOf(o1);
    BoxSet sa, sb;
    // The order matters: the null checks come first because the kind tests and BoxesOf read the
    // records.
    if (!a || !b || (a->kind != BodyRec::Trigger && b->kind != BodyRec::Trigger) || !BoxesOf(o0, a, sa) ||
        !BoxesOf(o1, b, sb)) {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        return;
    }
    // Bullet's default callback makes this filter check itself; this path bypasses it and has to
    // ask.
    if (!dispatcher.needsCollision(o0, o1)) return;
    // The first overlapping pair of boxes names the colliders, as the first contact did.
    for (int i = 0; i < sa.n; ++i)
        for (int j = 0; j < sb.n; ++j)
            if (BoxesOverlap(sa.pose[i], sa.half[i], sb.pose[j], sb.half[j])) {
                static_cast<Dispatcher&>(dispatcher).boxOverlaps.push_back({ColliderAt(a, i), ColliderAt(b, j)});
                return;
            }
}
}  // namespace physics_detail

// Builds this step's trigger pairs and touches from the manifolds and box overlaps, then compares
// them with the keys kept from the last step. A key only in the old trigger list is an exit, one
// only in the new list an enter; a touch is an enter or a stay, and its end produces no event.
void PhysicsWorld::Impl::Gather(std::vector<Event>& events) {
    // A handful of pairs a step: short lists searched in place, kept between steps.
    std::vector<Pair>& nowTriggers = scratchTriggers;
    std::vector<Touch>& touches = scratchTouches;
    nowTriggers.clear();
    touches.clear();
    auto fresh = [&](const PairKey& key) {
        return std::none_of(nowTriggers.begin(), nowTriggers.end(), [&](const Pair& p) { return p.key == key; });
    };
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
            // Colliders of one unit never pair with each other.
            if (!c0 || !c1 || UnitId(c0) == UnitId(c1)) continue;
            PairKey key = KeyOf(c0, c1);
            if (trig) {
                // Bullet also keeps points that are still apart; a trigger counts only from
                // distance 0 down.
                if (dist > 0) continue;
                if (fresh(key)) nowTriggers.push_back({key, c0, c1});
                continue;
            }
            if (dist > kTouchDistance) continue;
            auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.key == key; });
            if (it == touches.end()) it = touches.insert(it, {key, c0, c1, {}, Vec3(0)});
            Touch& tc = *it;
            // Another manifold may list the same two units the other way round. Units are
            // compared, not colliders, since a body may touch with several. Normal and colliders
            // are then flipped so that all points are seen from side a and the impulses add up
            // instead of cancelling.
            bool swapped = UnitId(tc.a) != UnitId(c0);
            Vec3 nrm = GV(pt.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
            Vec3 at = GV((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
            if (swapped) std::swap(c0, c1);
            tc.contacts.push_back({at, nrm, dist, c0->c, c1->c});
            tc.impulseOnA += nrm * float(pt.getAppliedImpulse());
        }
    }
    for (auto [c0, c1] : dispatcher.boxOverlaps) {
        if (!c0 || !c1 || UnitId(c0) == UnitId(c1)) continue;
        PairKey key = KeyOf(c0, c1);
        if (fresh(key)) nowTriggers.push_back({key, c0, c1});
    }
    // Emptied once read, or these overlaps would count again next step and hold back the exit.
    dispatcher.boxOverlaps.clear();
    std::vector<PairKey> nowTriggerKeys = SortedKeys(nowTriggers);
    // Exits use the records saved last step, so ForgetPairs must have dropped any pair whose
    // record is gone.
    for (const Pair& p : triggers)
        if (!std::binary_search(nowTriggerKeys.begin(), nowTriggerKeys.end(), p.key, KeyLess))
            AddPair(events, Event::TriggerExit, p.a, p.b);
    for (const Pair& p : nowTriggers)
        if (!std::binary_search(triggerKeys.begin(), triggerKeys.end(), p.key, KeyLess))
            AddPair(events, Event::TriggerEnter, p.a, p.b);
    for (Touch& tc : touches) {
        Event::Kind kind = std::binary_search(touchKeys.begin(), touchKeys.end(), tc.key, KeyLess)
                               ? Event::CollisionStay
                               : Event::CollisionEnter;
        AddTouch(events, kind, tc);
    }
    // Swapped only after the comparisons above, which need the old keys. The old list goes back to
    // the scratch vector and its storage is reused.
    triggers.swap(nowTriggers);
    triggerKeys.swap(nowTriggerKeys);
    touchKeys = SortedKeys(touches);
}

// Each side gets its own event, with self and other exchanged.
void PhysicsWorld::Impl::AddPair(std::vector<Event>& events, Event::Kind kind, ColliderRec* a, ColliderRec* b) {
    events.push_back({kind, a->ref, b->ref, BodyOfRec(a), {}});
    events.push_back({kind, b->ref, a->ref, BodyOfRec(b), {}});
}

void PhysicsWorld::Impl::AddTouch(std::vector<Event>& events, Event::Kind kind, const Touch& tc) {
    auto velocity = [](const ColliderRec* cr) {
        // Uses the velocity saved before the step, as the solver has already changed the current
        // one. Anything without a body counts as still: if a moves at 5 along x into a wall, a
        // sees -5 and the wall sees +5.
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
    // Copied by value, so the mirrored normals and colliders do not disturb the first side's
    // points.
    for (ContactPoint cp : tc.contacts) {
        cp.normal = -cp.normal;
        std::swap(cp.thisCollider, cp.otherCollider);
        eb.collision.contacts.push_back(cp);
    }
    events.push_back(std::move(ea));
    events.push_back(std::move(eb));
}

// The callbacks go to the body's object and, if different, to the collider's own object.
void PhysicsWorld::Impl::Deliver(Event& e) {
    Collider* self = e.self.get();
    Collider* other = e.other.get();
    // An earlier callback of the same step may have destroyed either collider.
    if (!self || !other) return;
    GameObject* targets[2] = {e.selfBody ? &e.selfBody->gameObject() : nullptr, &self->gameObject()};
    if (targets[0] == targets[1]) targets[1] = nullptr;
    Engine* engine = Engine::HasCurrent() ? &Engine::Current() : nullptr;
    for (GameObject* obj : targets) {
        if (!obj || obj->destroyed() || !obj->activeInHierarchy()) continue;
        // Indexed, with the size read again each round, because a callback may add or remove
        // components and invalidate iterators.
        for (size_t i = 0; i < obj->components().size(); ++i) {
            Component* c = obj->components()[i].get();
            // The Refs are tested again before each call, since the previous component's callback
            // may have ended either collider, and the raw pointers above with it.
            if (!c->isActiveAndEnabled() || !e.self || !e.other) continue;
            auto call = [&] {
                switch (e.kind) {
                    case Event::TriggerEnter: c->OnTriggerEnter(*other); break;
                    case Event::TriggerExit: c->OnTriggerExit(*other); break;
                    case Event::CollisionEnter: c->OnCollisionEnter(e.collision); break;
                    case Event::CollisionStay: c->OnCollisionStay(e.collision); break;
                }
            };
            // Indexed by e.kind, so the order must follow Event::Kind.
            static const char* names[] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter", "OnCollisionStay"};
            if (engine)
                engine->Guard(*c, names[e.kind], call);
            else
                call();
        }
    }
}

// Drops a collider's pairs without events, so the next Gather neither reports an exit for them nor
// touches the old record.
void PhysicsWorld::Impl::ForgetPairs(const ColliderRec* cr) {
    auto involves = [cr](const Pair& p) { return p.a == cr || p.b == cr; };
    // The keys go first, because they are read from the pairs erased just below.
    for (const Pair& p : triggers)
        if (involves(p)) std::erase(triggerKeys, p.key);
    std::erase_if(triggers, involves);
    // Touch keys name units. A collider that is its own unit takes its touches along; one that
    // shares a body's unit leaves them, as the body's other colliders may still be touching.
    if (UnitId(cr) == cr->id)
        std::erase_if(touchKeys, [cr](const PairKey& k) { return k.a == cr->id || k.b == cr->id; });
}

}  // namespace engine
