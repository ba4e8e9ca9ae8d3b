#pragma once
// The game's cars, built from the catalogue (content/cars/cars.json, car_data.h): as shipped a
// compact hatchback, a saloon, a pickup, a police interceptor and a sports coupe. The driving
// scene builds them drivable (physics, controller, lights, sounds, wheel effects, dents, camera viewpoints);
// the garage builds them for show.
#include <string>
#include <vector>

#include "content/cars/car_data.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/driving/vehicle_control.h"

namespace content {

inline constexpr int kPoliceCarIndex = 3;
// The player's car sits on its own layer, so the chase camera's line of sight and the yard's
// props can tell it apart. The camera is blocked by the default layer (walls, buildings).
inline constexpr int kPlayerCarLayer = 8;
inline constexpr int kCameraBlockingMask = engine::LayerBit(0);

// How many cars the catalogue holds (at least one), in garage order.
int CarCount();
const char* CarName(int vehicleIndex);  // "" when out of range
// The garage's paint colours, by colour index.
const std::vector<engine::Color>& CarColors();
// The garage's prices, by vehicle and by colour index.
std::vector<int> CarPrices();
std::vector<int> PaintPrices();
// The garage's statistics bars of a car, 0..1; zeros when out of range.
struct CarStats {
    float speed = 0, handling = 0, braking = 0, acceleration = 0;
};
CarStats CarStatsOf(int vehicleIndex);

struct CarOptions {
    enum class Use {
        Drive,     // physics, controller, effects, dents and sounds
        Showroom,  // the body, wheels and lamps only (the garage's turntable)
    };
    Use use = Use::Drive;
    engine::Vec3 position{0, 0, 0};  // ground point under the car's centre
    float yaw = 0.0f;                // degrees, 0 faces +z
    std::string name;                // default: the model's name
    std::string tag = "Player";
    int layer = kPlayerCarLayer;
    game::ControlMode controlMode = game::ControlMode::touch;  // the on-screen controls drive it
    bool activeControl = true;
    bool active = true;              // false: built inactive (the scene enables the chosen car)
    bool policeLightsOn = false;     // the police car starts flashing
};

struct BuiltCar {
    engine::GameObject* root = nullptr;
    engine::MeshRenderer* body = nullptr;  // the painted body; material 0 is this car's own paint
    game::VehicleControl* control = nullptr;  // null for a showroom car
};

// Builds car `vehicleIndex` (0..CarCount()-1) painted with colour `colorIndex`. An index out of
// range is logged and falls back to 0.
BuiltCar BuildCar(int vehicleIndex, int colorIndex, const CarOptions& options = {});

// Repaints a built car (the garage and the mission's paint bay use it).
void PaintCar(const BuiltCar& car, const engine::Color& color);

}  // namespace content
