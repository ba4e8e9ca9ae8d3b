/*
 * Each physics step compares how far the suspension on the two sides of an axle has extended and
 * turns the difference into equal and opposite forces on the body at the wheels. Front and back
 * axles are handled separately, each with its own stiffness.
 */
#include "game/driving/anti_roll_bar.h"

#include "engine/physics/physics.h"
#include "game/driving/vehicle_control.h"

using namespace engine;

namespace game {

namespace {

// How far the wheel hangs below its suspension top, in metres (the full travel in the air).
float Stretch(const WheelCollider& w) {
    Vec3 centre;
    Quat turn;
    w.GetWorldPose(centre, turn);
    const Transform& t = w.transform();
    const Vec3 up = t.rotation() * Vec3(0, 1, 0);
    return glm::dot(t.position() + t.rotation() * w.center - centre, up);
}

void Couple(Rigidbody& rb, WheelCollider* right, WheelCollider* left, float stiffness) {
    if (!right || !left || stiffness <= 0) return;
    // With 0.20 m of stretch on the left, 0.05 m on the right and a stiffness of 10000, this is
    // 1500 N: down on the left, up on the right.
    const float force = (Stretch(*left) - Stretch(*right)) * stiffness;
    const Vec3 up = rb.transform().rotation() * Vec3(0, 1, 0);
    WheelHit hit;
    if (left->GetGroundHit(hit)) rb.AddForceAtPosition(-up * force, left->transform().position());
    if (right->GetGroundHit(hit)) rb.AddForceAtPosition(up * force, right->transform().position());
}

}  // namespace

void AntiRollBar::FixedUpdate() {
    VehicleControl* car = GetComponent<VehicleControl>();
    Rigidbody* rb = GetComponent<Rigidbody>();
    if (!car || !rb || rb->isKinematic || car->wheels.size() < 4) return;
    auto wheel = [&](size_t i) { return car->wheels[i].collider.get(); };
    Couple(*rb, wheel(0), wheel(1), front);
    Couple(*rb, wheel(2), wheel(3), back);
}

}  // namespace game
