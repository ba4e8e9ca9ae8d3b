/*
 * Assembles a simple drivable car and a flat ground from box colliders and empty wheel objects,
 * without meshes. BuildTestCar creates the root inactive, adds body, colliders and wheels,
 * connects the wheels to the controller, and activates the root as its last step.
 */
#include "content/cars/car_builder.h"

#include "engine/physics/physics.h"

using namespace engine;
using namespace game;

namespace content {

namespace {
// The layer is copied from the parent, so the root's layer has to be set before any box is added.
GameObject* BoxChild(GameObject* parent, const char* name, Vec3 center, Vec3 size) {
    GameObject* o = CreateObject(name, parent);
    o->layer = parent->layer;
    o->transform.SetLocalPosition(center);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
}
}  // namespace

GameObject* BuildTestCar(const CarSpec& car) {
    GameObject* root = CreateObject(car.name);
    // Wired while inactive, so the controller wakes with its wheels in place.
    root->SetActive(false);
    root->tag = car.tag;
    root->layer = car.layer;
    root->transform.SetLocalPosition(car.position + Vec3(0, kTestCarRideHeight, 0));
    root->transform.SetLocalRotation(AngleAxis(car.yaw, {0, 1, 0}));

    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = car.mass;

    // The body sits 0.3 m above the ground at rest; the wheel mounts are the suspension tops.
    BoxChild(root, "Body", {0, -0.45f, 0}, {1.8f, 0.7f, 4.2f});
    // Spans y -0.1 to 0.4, so it stands exactly on the body box, whose top is at -0.1.
    BoxChild(root, "Cabin", {0, 0.15f, -0.2f}, {1.6f, 0.5f, 2.2f});
    // Half the track, mount height and half the wheelbase. With the ride height of 1.1 the mounts
    // lie 0.5 above the ground.
    const float x = 0.8f, y = -0.6f, z = 1.35f;
    GameObject* fr = CreateObject("Wheel_FR", root);
    GameObject* fl = CreateObject("Wheel_FL", root);
    GameObject* br = CreateObject("Wheel_BR", root);
    GameObject* bl = CreateObject("Wheel_BL", root);
    fr->transform.SetLocalPosition({x, y, z});
    fl->transform.SetLocalPosition({-x, y, z});
    br->transform.SetLocalPosition({x, y, -z});
    bl->transform.SetLocalPosition({-x, y, -z});

    auto* vc = root->AddComponent<VehicleControl>();
    vc->controlMode = car.controlMode;
    vc->activeControl = car.activeControl;
    vc->carSetting.automaticGear = car.automaticGear;
    ConnectWheel& cw = vc->carWheels.wheels;
    cw.frontWheelDrive = car.frontWheelDrive;
    cw.backWheelDrive = car.backWheelDrive;
    cw.frontRight.Reset(fr);
    cw.frontLeft.Reset(fl);
    cw.backRight.Reset(br);
    cw.backLeft.Reset(bl);

    // Has to stay last: the controller must not wake before its wheel references are set.
    root->SetActive(true);
    return root;
}

GameObject* BuildFlatGround(float size, const std::string& tag) {
    GameObject* g = CreateObject("Ground");
    g->tag = tag;
    // The box is 1 thick, so a centre at -0.5 puts its top at 0.
    g->transform.SetLocalPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {size, 1.0f, size};
    return g;
}

}  // namespace content
