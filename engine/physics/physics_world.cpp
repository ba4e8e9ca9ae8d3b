// The physics world: registration, the Bullet objects behind colliders and bodies, and the step.
// Wheels, contacts and queries are in physics_<part>.cpp.
#include "engine/physics/world_impl.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {
// A mirrored object has negative scale, but shape sizes must stay positive.
Vec3 AbsScale(const Transform& t) {
    Vec3 s = t.lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// World pose of a collider (its object's pose moved by the scaled centre offset).
btTransform ColliderPose(const Collider& c) {
    const Transform& t = c.transform();
    Quat r = t.rotation();
    // The centre offset keeps the scale's sign, so it moves to the other side on a mirrored
    // object. The pose itself has no scale; BuildShape puts that into the shape.
    Vec3 p = t.position() + r * (c.center * t.lossyScale());
    return btTransform(BT(r), BT(p));
}
}  // namespace

PhysicsWorld::Impl::Impl() {
    world.setGravity({0, -9.81f, 0});
    // The world now refreshes bounds for active objects only, so code that moves a sleeping static
    // object must call updateSingleAabb itself.
    world.setForceUpdateAllAabbs(false);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    dispatcher.setNearCallback(TriggerBoxesNearCallback);
    world.getSolverInfo().m_numIterations = 10;
}

PhysicsWorld::Impl::~Impl() {
    // Bullet keeps raw pointers to these objects, so they must leave its world before they are
    // freed.
    for (auto& o : objects) RemoveFromWorld(*o);
}

void PhysicsWorld::Impl::AddToWorld(BodyRec& b, int group, int mask) {
    if (btRigidBody* body = b.body())
        world.addRigidBody(body, group, mask);
    else
        world.addCollisionObject(b.obj.get(), group, mask);
    b.inWorld = true;
}

void PhysicsWorld::Impl::RemoveFromWorld(BodyRec& b) {
    // Makes a second removal harmless, which ApplySettings relies on when RebuildBody has already
    // taken the body out.
    if (!b.inWorld) return;
    if (btRigidBody* body = b.body())
        world.removeRigidBody(body);
    else
        world.removeCollisionObject(b.obj.get());
    b.inWorld = false;
}

BodyRec* PhysicsWorld::Impl::NewObject(BodyRec::Kind kind) {
    objects.push_back(std::make_unique<BodyRec>());
    BodyRec* b = objects.back().get();
    b->kind = kind;
    b->id = nextId++;
    b->rebuild = kind == BodyRec::Body;  // a static or trigger object is built once, in Place
    // The per-step loops run over movers, so static objects cost them nothing.
    if (kind != BodyRec::Static) movers.push_back(b);
    return b;
}

// Frees the record, so b and every pointer to it are dead afterwards. It leaves the world first,
// because the record owns the Bullet object.
void PhysicsWorld::Impl::DeleteObject(BodyRec* b) {
    RemoveFromWorld(*b);
    std::erase(movers, b);
    std::erase_if(objects, [b](auto& o) { return o.get() == b; });
}

// Builds the Bullet shape with the scale baked in. The settings copied first are what SyncIn
// compares on each step to notice an edit.
void PhysicsWorld::Impl::BuildShape(ColliderRec& cr, bool convex) {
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
            // dims is the full size and Bullet wants half: a side of 2 at scale 3 gives 3. The
            // minimum keeps a flat box from having no thickness.
            cr.bt = std::make_unique<btBoxShape>(BT(glm::max(d * s * 0.5f, Vec3(0.001f))));
            break;
        case ColliderShape::Sphere:
            // A sphere cannot be stretched, so the largest scale of the three is used.
            cr.bt = std::make_unique<btSphereShape>(std::max(0.001f, d.x * std::max({s.x, s.y, s.z})));
            break;
        case ColliderShape::Capsule: {
            // Here dims holds radius, full height and axis number.
            int axis = std::clamp(int(d.z), 0, 2);
            float along = s[axis], across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            float radius = std::max(0.001f, d.x * across);
            // Bullet's height leaves out the round ends: height 2 with radius 0.5 has a straight
            // part of 1. A height below the diameter gives 0, which is a sphere.
            float straight = std::max(0.0f, d.y * along - 2 * radius);
            if (axis == 0) cr.bt = std::make_unique<btCapsuleShapeX>(radius, straight);
            else if (axis == 2) cr.bt = std::make_unique<btCapsuleShapeZ>(radius, straight);
            else cr.bt = std::make_unique<btCapsuleShape>(radius, straight);
            break;
        }
        case ColliderShape::Mesh: {
            const MeshCollider::Data* m = static_cast<MeshCollider&>(c).mesh();
            // The mesh needs at least one triangle, and one index beyond the vertices rejects it
            // whole, since the loops below read vertices without a check.
            bool ok = m && m->indices.size() >= 3;
            if (ok)
                for (uint32_t i : m->indices)
                    if (i >= m->vertices.size()) ok = false;
            if (!ok) {
                LogWarning("MeshCollider on {} has no usable triangles; it collides as a small box",
                           c.gameObject().name);
                // shape.kind stays Mesh, so ray queries leave this box to Bullet instead of
                // treating it as a box collider.
                cr.bt = std::make_unique<btBoxShape>(btVector3(0.01f, 0.01f, 0.01f));
                break;
            }
            if (convex) {
                auto hull = std::make_unique<btConvexHullShape>();
                // Passing false puts off the bounds, which are then worked out once after the last
                // point.
                for (const Vec3& v : m->vertices) hull->addPoint(BT(v * s), false);
                hull->recalcLocalAabb();
                cr.bt = std::move(hull);
            } else {
                // The BVH shape refers to this triangle data without copying it, so cr.mesh has to
                // live as long as the shape does.
                cr.mesh = std::make_unique<btTriangleMesh>();
                // One or two indices left over at the end are skipped.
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
Rigidbody* PhysicsWorld::Impl::OwnerBody(const Transform& from) const {
    // A Rigidbody that is not registered with a world is passed over, and the search goes on to
    // its parents.
    for (const Transform* t = &from; t; t = t->parent())
        if (Rigidbody* rb = t->gameObject().GetComponent<Rigidbody>(); rb && rb->world_.p) return rb;
    return nullptr;
}

// Takes a collider off its Bullet object and leaves it ready for Place. A body lives on and is
// marked for a rebuild, while a static or trigger object belongs to this one collider and is
// deleted.
void PhysicsWorld::Impl::Detach(ColliderRec& cr) {
    BodyRec* o = cr.owner;
    cr.owner = nullptr;
    cr.child = -1;
    cr.stamp = 0;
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

// Puts a detached collider into the world. A solid one under a body joins that body's compound, to
// be built later by RebuildBody; any other gets an object of its own. The body's record must exist
// already, which is why Flush creates those first.
void PhysicsWorld::Impl::Place(ColliderRec& cr, Rigidbody* rb) {
    cr.rb = rb;
    // Under a body a mesh becomes its convex hull, because Bullet's triangle mesh shape is meant
    // for things that do not move.
    BuildShape(cr, rb && !cr.trigger);
    if (!cr.trigger && rb) {
        BodyRec* b = rb->rec_.p;
        b->colliders.push_back(&cr);
        b->rebuild = true;
        cr.owner = b;
        cr.chain.Take(&cr.c->transform(), &rb->transform());
        return;
    }
    // A trigger under a body still needs its own object: the no-response flag covers a whole
    // object and would switch off the solid colliders too.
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
    // A static object pairs with dynamic bodies and with triggers carried by a body, and not with
    // other static objects.
    int flags = 0, group = kStatic, mask = kDynamic | kBodyTrigger;
    if (cr.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        group = rb ? kBodyTrigger : kTrigger;
        mask = rb ? kAllGroups : (kDynamic | kKinematic | kBodyTrigger);
    }
    if (rb) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // This trigger is carried along by its body on each step, so it must stay awake for the
        // world to refresh its bounds.
        o->obj->setActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        o->obj->setActivationState(ISLAND_SLEEPING);
    }
    o->obj->setCollisionFlags(flags);
    cr.chain.Take(&cr.c->transform(), nullptr);
    // A stamp of 0 tells SyncIn there is no shortcut, so a trigger on a body goes through the full
    // check.
    cr.stamp = rb ? 0 : cr.c->transform().chainStamp();
    AddToWorld(*o, group, mask);
}

// Re-creates a body's compound and mass properties; keeps its velocity.
void PhysicsWorld::Impl::RebuildBody(BodyRec& b) {
    b.rebuild = false;
    Rigidbody& rb = *b.rb;
    btRigidBody* body = b.body();
    btVector3 v = BT(rb.velocity_), w = BT(rb.angularVelocity_);
    if (body) {
        // Once a Bullet body exists its velocity is the true one; the values stored on the
        // Rigidbody serve to start a new body.
        v = body->getLinearVelocity();
        w = body->getAngularVelocity();
        // Bullet's velocity is that of the centre of mass, so it is carried over to the new centre
        // to leave the motion of the whole unchanged. Spinning at (0, 2, 0) with the centre moved
        // by (1, 0, 0) adds (0, 0, -2).
        if (b.com != rb.com_) v += w.cross(BT(rb.transform().rotation() * (rb.com_ - b.com)));
    }
    RemoveFromWorld(b);
    // Ids follow registration order, so child indices and the summed values come out the same
    // however the colliders were attached.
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
        // Bullet puts a body's origin at its centre of mass, so the children are placed relative
        // to that and not to the Transform.
        Vec3 local = inv * (GV(pose.getOrigin()) - bodyPos) - rb.com_;
        Quat lr = inv * GQ(pose.getRotation());
        b.compound->addChildShape(btTransform(BT(lr), BT(local)), cr->bt.get());
        friction += cr->friction;
        bounce += cr->bounciness;
        cr->chain.Take(&cr->c->transform(), &bt);
    }
    btCollisionShape* shape = b.colliders.empty() ? static_cast<btCollisionShape*>(&emptyShape) : b.compound.get();
    // The old compound is already gone, so the shapes kept for it can be freed.
    b.retired.clear();
    if (!body) {
        // The mass of 1 is a placeholder until ApplySettings below. There is no motion state, so
        // poses pass through the world transform in both directions.
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape);
        b.obj = std::make_unique<btRigidBody>(info);
        b.obj->setUserPointer(&b);
        body = b.body();
    }
    body->setCollisionShape(shape);
    if (!b.colliders.empty()) {
        // A Bullet body has one friction and one bounce, so its colliders are averaged: 0.4 and
        // 0.8 give 0.6.
        body->setFriction(friction / float(b.colliders.size()));
        body->setRestitution(bounce / float(b.colliders.size()));
    }
    b.com = rb.com_;
    body->setWorldTransform(btTransform(BT(bodyRot), BT(bodyPos + bodyRot * b.com)));
    // Bullet derives a kinematic body's velocity from the gap between these two transforms.
    // Setting both makes this a jump without speed.
    body->setInterpolationWorldTransform(body->getWorldTransform());
    ApplySettings(b);
    if (!b.kinematic) {
        body->setLinearVelocity(v);
        body->setAngularVelocity(w);
    }
    b.chain.Take(&bt, nullptr);
}

// Mass, kinematic switch, damping and gravity, then (re)adds the body to the world.
void PhysicsWorld::Impl::ApplySettings(BodyRec& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody* body = b.body();
    // Group, mask and the kinematic state are read when a body is added, so it has to leave the
    // world and come back for a change to take effect.
    RemoveFromWorld(b);
    b.kinematic = rb.isKinematic;
    b.mass = rb.mass;
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    b.gravity = rb.useGravity;
    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // A body without colliders has the empty shape, which must not push anything.
    if (b.colliders.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.kinematic) {
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setLinearVelocity({0, 0, 0});
        body->setAngularVelocity({0, 0, 0});
    } else {
        body->setCollisionFlags(flags);
        // Bullet takes a mass of zero as immovable, so a dynamic body gets a small minimum.
        float m = std::max(1e-4f, rb.mass);
        btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m);
        if (!b.colliders.empty()) b.compound->calculateLocalInertia(m, inertia);
        body->setMassProps(m, inertia);
    }
    body->updateInertiaTensor();
    // Per-second drag as Bullet's damping fraction over one step of the fixed length.
    auto damping = [](float d) {
        const float dt = 0.02f;
        // Bullet multiplies velocity by (1 - damping)^dt, so over a step of 0.02 this leaves 1 /
        // (1 + d * 0.02). A drag of 1 gives a damping of about 0.63 and keeps about 98% of the
        // speed per step.
        return std::clamp(1.0f - std::pow(1.0f + std::max(0.0f, d) * dt, -1.0f / dt), 0.0f, 1.0f);
    };
    body->setDamping(damping(rb.drag), damping(rb.angularDrag));
    body->setActivationState(DISABLE_DEACTIVATION);
    int group = b.kinematic ? kKinematic : kDynamic;
    // A kinematic body does not pair with static or other kinematic ones, as neither could be
    // pushed.
    int mask = b.kinematic ? (kDynamic | kTrigger | kBodyTrigger) : kAllGroups;
    AddToWorld(b, group, mask);
    // This must follow AddToWorld, because adding a dynamic body gives it the world's gravity and
    // would undo useGravity being off.
    body->setGravity(b.gravity && !b.kinematic ? world.getGravity() : btVector3(0, 0, 0));
    body->clearForces();
}

// Re-resolves which body every collider and wheel belongs to; runs only after a registration,
// an edit or a reparenting, never on a quiet step.
void PhysicsWorld::Impl::Flush() {
    if (Transform::hierarchyVersion() != hierarchySeen) dirty = true;
    if (!dirty) return;
    dirty = false;
    hierarchySeen = Transform::hierarchyVersion();
    ++flushes;
    // The order below matters: records come first because Place and the wheel count use them, and
    // the rebuilds come last so each compound is built once, with all its colliders in place.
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
        // OwnerBody returns registered bodies, and those were given a record above. The count is
        // what SimulateWheel uses to split the car's mass.
        w->body_.p = OwnerBody(w->transform());
        if (w->body_.p) w->body_.p->rec_.p->wheelCount++;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->kind == BodyRec::Body && objects[i]->rebuild) RebuildBody(*objects[i]);
}

// Carries the game's changes into Bullet before the step: first edits and moves of colliders, then
// a Flush, then each body's pose, settings and collected forces.
void PhysicsWorld::Impl::SyncIn(float dt) {
    for (size_t i = 0, n = colliders.size(); i < n; ++i) {
        // Records, components and transforms lie all over the heap: ask for the next ones early.
        if (i + 8 < n) __builtin_prefetch(colliders[i + 8].get());
        if (i + 4 < n) __builtin_prefetch(colliders[i + 4]->c);
        if (i + 2 < n) {
            const char* t = reinterpret_cast<const char*>(&colliders[i + 2]->c->transform());
            __builtin_prefetch(t);
            __builtin_prefetch(t + 64);
        }
        ColliderRec& cr = *colliders[i];
        Collider& c = *cr.c;
        // An unchanged stamp means that neither this transform nor one above it has moved, which
        // spares static colliders the scale and chain checks.
        const bool still = cr.stamp != 0 && c.transform().chainStamp() == cr.stamp;
        // A box is compared by its size field, which avoids building a Shape for every box on
        // every step.
        const bool sameShape = cr.box ? cr.shape.kind == ColliderShape::Box && cr.box->size == cr.shape.dims &&
                                            cr.shape.meshVersion == 0
                                      : c.Shape() == cr.shape;
        if (!sameShape || c.center != cr.center || c.isTrigger != cr.trigger ||
            c.friction != cr.friction || c.bounciness != cr.bounciness ||
            (!still && AbsScale(c.transform()) != cr.scale)) {
            // Flush will detach the collider and place it afresh at its present pose, so the move
            // check below is not needed.
            cr.replace = true;
            dirty = true;
            continue;
        }
        if (still || !cr.owner || !cr.chain.Changed()) continue;
        if (cr.owner->kind == BodyRec::Body) {
            // The collider moved within its body, which changes the compound and the inertia, so
            // the whole body is rebuilt.
            cr.owner->rebuild = true;
        } else if (!cr.rb) {
            cr.owner->obj->setWorldTransform(ColliderPose(c));
            world.updateSingleAabb(cr.owner->obj.get());
            cr.chain.Take(&c.transform(), nullptr);
            cr.stamp = c.transform().chainStamp();
        }
    }
    for (BodyRec* o : movers)
        if (o->kind == BodyRec::Body && o->rb->com_ != o->com) o->rebuild = true;
    dirty = dirty || std::any_of(movers.begin(), movers.end(), [](BodyRec* o) { return o->rebuild; });
    // This has to come before the loop below, since it can create and delete the very records that
    // loop visits.
    Flush();

    for (BodyRec* mover : movers) {
        BodyRec& b = *mover;
        if (b.kind == BodyRec::Trigger && b.rb) {
            // A trigger's object has exactly one collider, put there by Place.
            b.obj->setWorldTransform(ColliderPose(*b.colliders[0]->c));
            continue;
        }
        if (b.kind != BodyRec::Body) continue;
        Rigidbody& rb = *b.rb;
        btRigidBody* body = b.body();
        // These settings can change without touching the compound, so a cheaper ApplySettings is
        // enough. A body rebuilt just now already matches.
        if (rb.isKinematic != b.kinematic || rb.mass != b.mass || rb.drag != b.drag ||
            rb.angularDrag != b.angularDrag || rb.useGravity != b.gravity)
            ApplySettings(b);
        const Transform& t = rb.transform();
        Quat r = t.rotation();
        // The game moved the Transform itself, which counts as a teleport: both poses are set, so
        // no velocity comes of it.
        if (b.chain.Changed()) {
            btTransform pose(BT(r), BT(t.position() + r * b.com));
            body->setWorldTransform(pose);
            body->setInterpolationWorldTransform(pose);
            world.updateSingleAabb(body);
            b.chain.Take(&t, nullptr);
        }
        b.preV = GV(body->getLinearVelocity());
        if (rb.movePosition_ || rb.moveRotation_) {
            // A request for position or rotation alone keeps the present value of the other.
            Quat nr = rb.moveRotation_.value_or(r);
            Vec3 np = rb.movePosition_.value_or(t.position());
            btTransform pose(BT(nr), BT(np + nr * b.com));
            if (b.kinematic) {
                // The speed this move amounts to: 0.1 covered in 0.02 s is 5.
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
            // An angular acceleration is per second and needs dt, and an angular impulse goes
            // through the inverse inertia; velocity changes are added as they are. Forces and
            // torques are left for Bullet to integrate over the step.
            btVector3 dw = BT(rb.deltaW_ + rb.angularAccel_ * dt) +
                           body->getInvInertiaTensorWorld() * BT(rb.angularImpulse_);
            if (!dv.isZero()) body->setLinearVelocity(body->getLinearVelocity() + dv);
            if (!dw.isZero()) body->setAngularVelocity(body->getAngularVelocity() + dw);
            if (rb.force_ != Vec3(0)) body->applyCentralForce(BT(rb.force_));
            if (rb.torque_ != Vec3(0)) body->applyTorque(BT(rb.torque_));
        }
        // Cleared for kinematic bodies too, so that forces given to one do not pile up and act
        // when it turns dynamic.
        rb.force_ = rb.torque_ = rb.deltaV_ = rb.angularImpulse_ = rb.deltaW_ = rb.angularAccel_ = Vec3(0);
    }
}

void PhysicsWorld::Impl::SyncOut() {
    for (BodyRec* mover : movers) {
        BodyRec& b = *mover;
        if (b.kind != BodyRec::Body) continue;
        Rigidbody& rb = *b.rb;
        bool moved = rb.movePosition_ || rb.moveRotation_;
        rb.movePosition_.reset();
        rb.moveRotation_.reset();
        // A kinematic body nobody asked to move keeps its Transform as the game left it.
        if (b.kinematic && !moved) continue;
        const btTransform& pose = b.body()->getWorldTransform();
        Quat r = GQ(pose.getRotation());
        Transform& t = rb.transform();
        t.SetRotation(r);
        // Turns the centre of mass back into the object's position. With the centre at (0, -0.5,
        // 0) and no rotation, a Bullet height of 1 puts the object at 1.5.
        t.SetPosition(GV(pose.getOrigin()) - r * b.com);
        // Taken again after the write, or the next SyncIn would see the world's own move as a
        // teleport.
        b.chain.Take(&t, nullptr);
    }
}

void PhysicsWorld::Impl::UpdateMovedAabbs() {
    moved.clear();
    // Kinematic bodies are left out because SyncIn has already refreshed their bounds at the new
    // pose.
    for (BodyRec* o : movers)
        if (o->kind == BodyRec::Body && o->inWorld && !o->kinematic) moved.push_back(o->obj.get());
    // In the world's own order, as its pass over every object would.
    std::sort(moved.begin(), moved.end(),
              [](auto* x, auto* y) { return x->getWorldArrayIndex() < y->getWorldArrayIndex(); });
    for (btCollisionObject* o : moved)
        if (o->isActive()) world.updateSingleAabb(o);
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world must not call back into it.
    for (Rigidbody* rb : impl_->bodies) rb->world_.p = nullptr, rb->rec_.p = nullptr;
    for (auto& cr : impl_->colliders) cr->c->world_.p = nullptr, cr->c->rec_.p = nullptr;
    for (WheelCollider* w : impl_->wheels) w->world_.p = nullptr, w->body_.p = nullptr;
}

Vec3 PhysicsWorld::gravity() const { return GV(impl_->world.getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& g) {
    // Bullet hands the new gravity to its active bodies, those with useGravity off included, so
    // the settings have to be applied again.
    impl_->world.setGravity(BT(g));
    // A mismatch makes the next step re-apply every body's settings, gravity included.
    for (auto& o : impl_->objects)
        if (o->kind == BodyRec::Body) o->gravity = !o->rb->useGravity;
}

int PhysicsWorld::bodyCount() const { return int(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return int(impl_->colliders.size()); }
uint64_t PhysicsWorld::flushCount() const { return impl_->flushes; }

// Only registers the collider; the shape and its Bullet object are made at the next Flush. Adding
// it twice does nothing.
void PhysicsWorld::Add(Collider& c) {
    if (c.rec_.p) return;
    auto cr = std::make_unique<ColliderRec>();
    cr->c = &c;
    // Null for other kinds of collider, which makes SyncIn compare the full Shape.
    cr->box = As<BoxCollider>(static_cast<Component*>(&c));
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
    // The pairs are dropped and the collider detached while the record still exists; erasing it at
    // the end frees it.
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

// The body goes but its colliders stay registered. The next Flush gives each a body higher up, or
// makes it static.
void PhysicsWorld::Remove(Rigidbody& rb) {
    if (rb.world_.p != this) return;
    if (BodyRec* b = rb.rec_.p) {
        // Keep the velocity for a later re-enable.
        if (btRigidBody* body = b->body()) {
            rb.velocity_ = GV(body->getLinearVelocity());
            rb.angularVelocity_ = GV(body->getAngularVelocity());
        }
        // With the owner cleared, the later Detach does not reach into the record deleted below.
        for (ColliderRec* cr : b->colliders) cr->owner = nullptr, cr->child = -1, cr->rb = nullptr;
        // This also covers triggers on the body, which have objects of their own and so are not in
        // b->colliders.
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
    // A wheel out of the world is no longer simulated, so its last contact must not linger.
    w.grounded_ = false;
    std::erase(impl_->wheels, &w);
    impl_->dirty = true;
}

Rigidbody* PhysicsWorld::BodyOf(const Collider& c) const {
    // The stored body is right only while nothing is waiting for a Flush. This method is const and
    // cannot run one, so otherwise it climbs the hierarchy.
    if (c.rec_.p && !impl_->dirty && Transform::hierarchyVersion() == impl_->hierarchySeen) return c.rec_.p->rb;
    return impl_->OwnerBody(c.transform());
}

Rigidbody* PhysicsWorld::BodyOf(const WheelCollider& w) {
    impl_->Flush();
    return w.body_.p;
}

bool PhysicsWorld::ReadVelocity(const Rigidbody& rb, Vec3& v, Vec3& w) const {
    BodyRec* b = rb.rec_.p;
    // A body registered since the last Flush has no Bullet object yet. False tells the caller so,
    // and v and w are left alone.
    if (!b || !b->obj) return false;
    v = GV(b->body()->getLinearVelocity());
    w = GV(b->body()->getAngularVelocity());
    return true;
}

void PhysicsWorld::WriteVelocity(Rigidbody& rb, const Vec3* v, const Vec3* w) {
    BodyRec* b = rb.rec_.p;
    // Kinematic bodies take their velocity from their moves, so a written one is ignored. A null v
    // or w leaves that part as it is.
    if (!b || !b->obj || b->kinematic) return;
    if (v) b->body()->setLinearVelocity(BT(*v));
    if (w) b->body()->setAngularVelocity(BT(*w));
}

void PhysicsWorld::OnObjectDestroyed(GameObject& obj) {
    // Components that belong to another world, or to none, are skipped.
    for (auto& c : obj.components()) {
        if (auto* col = As<Collider>(c.get()); col && col->world_.p == this) Remove(*col);
        else if (auto* rb = As<Rigidbody>(c.get()); rb && rb->world_.p == this) Remove(*rb);
        else if (auto* w = As<WheelCollider>(c.get()); w && w->world_.p == this) Remove(*w);
    }
}

void PhysicsWorld::Step(float dt) {
    // Turns away zero, negative and NaN alike; SyncIn divides by dt.
    if (!(dt > 0)) return;
    Impl& m = *impl_;
    m.SyncIn(dt);
    // Wheels need the poses and wheel counts from SyncIn, and their forces must be in place before
    // Bullet integrates.
    m.SimulateWheels(dt);
    // With no substeps allowed, Bullet takes one step of exactly dt instead of saving up time.
    m.world.stepSimulation(dt, 0, dt);
    m.SyncOut();
    m.UpdateMovedAabbs();  // so queries between steps see where bodies are now
    // Events are gathered in full before the first is delivered, so handlers run once the step is
    // complete and the Transforms are up to date.
    std::vector<Impl::Event> events;
    m.Gather(events);
    for (auto& e : events) Impl::Deliver(e);
}

}  // namespace engine
