#pragma once
// The car catalogue: content/cars/cars.json, read once per process.
//
//   { "trim_colours": {"dark": [r, g, b], "chrome": [r, g, b], "<name>": [r, g, b], ...},
//                                         bumpers and trim boxes name these; dark and chrome required
//     "paints": [{"name": "red", "colour": [r, g, b], "price": cash}, ...],   the garage's paints
//     "cars": [                                    1 to kMaxCars, garage order (the last is the
//                                                  main menu's show car)
//       { "name": "Saloon", "price": cash,
//         "stats": {"speed", "handling", "braking", "acceleration"},          garage bars, 0..1
//         "ride_height": m,                                     the root above the ground at rest
//         "wheels": {"radius", "width", "front_axle", "back_axle" (z), "track" (x), "suspension",
//                    "weight" (kg), "arch_gap" (body clearance over the tyre)},
//         "body": {"lower": loft, "glass": loft, "roof": loft},
//            loft: {"z": [back, front], "exponent", "half_width"/"top": [[z, value], ...],
//                   "bottom": [[z, value], ...] (lower) or a height (glass, roof),
//                   "stations" (glass, roof)}
//         "trim": {"bumper": colour, "boxes": [{"from": [x,y,z], "to": [x,y,z], "colour", "note"}]},
//         "colliders": {"body"|"cabin": {"centre": [x,y,z], "size": [x,y,z]}},
//         "lamps": {"brake"|"reverse"|"head": [[x,y,z], ...]}, "exhausts": [[x,y,z], ...],
//         "driver_eye": [x,y,z],
//         "light_bar": {"height", "z", "red": [x, ...], "blue": [x, ...]},   police cars only
//         "handling": {"mass" (kg), "power", "shift_power", "top_speed" (km/h), "max_steer" (deg),
//                      "drive": "front"|"back"|"all", "springs" (N/m), "damping" (share of
//                      critical), "centre_of_mass_shift": [x,y,z], "grip" (peak force per weight),
//                      "gears": [reverse, first, ...], "brake_grip", "anti_roll": {"front", "back"}}
//       } ] }
//
// Body coordinates: x right, y up with the ground at 0 under the car's centre, z forward, metres.
// A colour is a trim colour's name or [r, g, b]. Every field is required.
//
// A broken file or entry is logged with the file, the element and the field. A broken car is
// replaced by a copy of the first good one under its own name (or "Car <n>"), so the garage and
// the missions have a drivable car for every entry; a file without a readable car list gives one
// plain car. A broken paint is replaced by the first good paint. Stored progress (bought cars and
// paints) is keyed by index and never touched: a car added to the end starts locked, and saves
// made with fewer cars read as before.
#include <optional>
#include <string>
#include <vector>

#include "content/cars/car_meshes.h"
#include "engine/core/math.h"

namespace content::cars {

// Beyond this the garage's two rows of car buttons are full.
inline constexpr int kMaxCars = 10;

struct TrimBox {
    engine::Vec3 from{0, 0, 0}, to{0, 0, 0};
    engine::Color colour = engine::Color::White();
};

struct LightBar {
    float height = 1.6f, z = 0;
    std::vector<float> red, blue;  // x of each lamp
};

struct CarModel {
    std::string name;
    int price = 0;
    float speedStat = 0, handlingStat = 0, brakingStat = 0, accelerationStat = 0;
    float rideHeight = 1.1f;
    float wheelRadius = 0.34f, wheelWidth = 0.22f;
    float frontAxle = 1.4f, backAxle = -1.35f, track = 0.78f;
    float suspension = 0.2f, wheelWeight = 120.0f;
    carmesh::LoftSpec lower, glass, roof;
    engine::Color bumper = engine::Color::White();
    std::vector<TrimBox> trim;
    engine::Vec3 bodyCentre{0, 0, 0}, bodySize{1, 1, 1}, cabinCentre{0, 0, 0}, cabinSize{1, 1, 1};
    std::vector<engine::Vec3> brakeLamps, reverseLamps, headLamps, exhausts;
    engine::Vec3 driverEye{0, 1.2f, 0};
    std::optional<LightBar> lightBar;  // the police car's
    float mass = 1500.0f;
    float carPower = 20.0f, shiftPower = 25.0f;
    float topSpeed = 180.0f, maxSteer = 25.0f;
    bool frontDrive = true, backDrive = true;
    float springs = 25000.0f, damping = 0.6f;
    engine::Vec3 shiftCentre{0, -0.8f, 0};
    float grip = 1.15f;
    std::vector<float> gears;
    float brakeGrip = 1.0f;
    float antiRollFront = 25000.0f, antiRollBack = 20000.0f;
};

struct Paint {
    std::string name;
    engine::Color colour = engine::Color::White();
    int price = 0;
};

struct Catalogue {
    std::vector<CarModel> cars;  // one per entry of the file, at least one
    std::vector<Paint> paints;   // at least one
    // Trim colours every car uses: "dark" for the grille and mirrors, "chrome" for the pipes.
    engine::Color dark{0.09f, 0.09f, 0.1f, 1}, chrome{0.78f, 0.79f, 0.82f, 1};
    int version = 0;  // differs on each read, so what was built from an older read is rebuilt
};

// Parses one document. Problems are listed in `errors` ("<file>: <field>: <problem>"); what
// could not be read is filled in as described above, so the result is always complete.
Catalogue ParseCatalogue(const std::string& text, const std::string& fileName, std::vector<std::string>* errors);

// cars.json from the content folder, read on first use (each problem logged once).
const Catalogue& Cars();
// Reads the file again at the next Cars() (tests that edit a copy of the content folder).
void ClearCarCache();

}  // namespace content::cars
