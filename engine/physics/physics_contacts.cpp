// Contacts after a step: trigger and collision pairs compared with the last step's, then delivered.
#include "engine/physics/world_impl.h"

#include <unordered_map>

#include "engine/core/engine.h"

namespace engine {

void PhysicsWorld::Impl::Gather(std::vector<Event>& events) {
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

void PhysicsWorld::Impl::AddPair(std::vector<Event>& events, Event::Kind kind, ColliderRec* a, ColliderRec* b) {
    events.push_back({kind, a->ref, b->ref, BodyOfRec(a), {}});
    events.push_back({kind, b->ref, a->ref, BodyOfRec(b), {}});
}

void PhysicsWorld::Impl::AddTouch(std::vector<Event>& events, Event::Kind kind, const Touch& tc) {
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
void PhysicsWorld::Impl::Deliver(Event& e) {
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

void PhysicsWorld::Impl::ForgetPairs(const ColliderRec* cr) {
    auto involves = [cr](const Pair& p) { return p.a == cr || p.b == cr; };
    for (const Pair& p : triggers)
        if (involves(p)) triggerSet.erase(p.key);
    std::erase_if(triggers, involves);
    if (UnitId(cr) == cr->id)
        std::erase_if(touchSet, [cr](const PairKey& k) { return k.a == cr->id || k.b == cr->id; });
}

}  // namespace engine
