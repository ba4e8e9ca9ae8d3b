#pragma once
// A drivable car and flat ground built from code, for tests and until the yard's own cars come.
#include <string>

#include "engine/core/engine.h"
#include "game/driving/vehicle_control.h"

namespace content {

struct CarSpec {
    std::string name = "TestCar";
    std::string tag = "Untagged";
    int layer = 0;
    engine::Vec3 position{0, 0, 0};  // ground point under the car's centre
    float yaw = 0.0f;                // degrees, positive turns right
    float mass = 2000.0f;
    game::ControlMode controlMode = game::ControlMode::simple;
    bool activeControl = true;
    bool automaticGear = true;
    bool frontWheelDrive = true;
    bool backWheelDrive = true;
};

// Root (Rigidbody, VehicleControl) with a "Body" and a "Cabin" box collider and four wheel
// models "Wheel_FR", "Wheel_FL", "Wheel_BR", "Wheel_BL"; woken once fully wired.
engine::GameObject* BuildTestCar(const CarSpec& car = {});

// A static box whose top face is at y = 0.
engine::GameObject* BuildFlatGround(float size = 2000.0f, const std::string& tag = "street");

// Where the car's origin rests above the ground.
constexpr float kTestCarRideHeight = 1.1f;

}  // namespace content
