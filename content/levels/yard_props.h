#pragma once
// The yard's props: content/levels/yard_props.json, read each time the driving scene is built.
//
//   { "bay_props": [prop, ...],
//     "lot_lines": {"first": [x, z], "step": [dx, dz], "count": n, "size": [width, length], "note"} }
//
// A prop is an object placed in one bay (the top-level props) or under another prop ("parts"):
//   "bay": "paint" | "wash" | "lift" | "oil" | "engine"   top level only: the bay it belongs to
//   "name": object name
//   "at": [x, y, z] or a list of them (one copy each): offset from the bay's parking anchor in
//         yard axes (x east, y up, z north), or from the parent prop for parts
//   "rotation": [x, y, z] degrees (optional)
//   "mesh": "box" | "cylinder" (optional: without one the prop is an empty holder)
//   "size": [x, y, z] for a box, [radius, height, segments] for a cylinder
//   "material": name, "colour": [r, g, b] or [r, g, b, a], "smoothness" (0.2), "shadows" (true)
//   "collider": {"size": [x, y, z], "centre": [x, y, z]}   something the car hits (optional)
//   "trigger": [x, y, z], "tag": tag                       a trigger box the car drives through
//   "particles": {"shape": "cone" | "sphere", "radius", "angle", "speed", "size", "end_size",
//                 "lifetime", "rate", "loop", "duration", "colour", "gravity"} (each optional)
//   "active": false   starts hidden (shown while the bay works)
//   "parts": [prop, ...]
//   "note": free text
// What moves when a bay works (top level only; the game finds these props by their role):
//   "role": "paint_door" with "swing": {"to": [x, y, z] degrees, "seconds"}  opens from 0
//           "lifter"     with "rise": {"height", "seconds"}                  lifts the car
//           "paint_smoke" (its particles), "washing_panel" (shown while washing)
//
// A broken prop is logged with the file, the prop and the field, and the built-in copy's prop of
// the same bay and name is used instead (none: it is left out). A file that cannot be read, or
// whose document is broken, gives the built-in copy's props.
#include <optional>
#include <string>
#include <vector>

#include "content/levels/yard.h"
#include "engine/core/math.h"

namespace content::yard {

enum class PropMesh { None, Box, Cylinder };
enum class PropRole { None, PaintDoor, Lifter, PaintSmoke, WashingPanel };

struct PropParticles {
    std::optional<bool> sphere, loop;
    std::optional<float> radius, angle, speed, size, endSize, lifetime, rate, duration, gravity;
    std::optional<engine::Color> colour;
};

struct Prop {
    std::string name;
    std::vector<Vec3> at;
    std::optional<Vec3> rotation;
    PropMesh mesh = PropMesh::None;
    Vec3 size{0, 0, 0};
    int segments = 0;
    std::string material;
    engine::Color colour{1, 1, 1, 1};
    float smoothness = 0.2f;
    bool shadows = true, active = true;
    std::optional<Vec3> colliderSize;
    Vec3 colliderCentre{0, 0, 0};
    std::optional<Vec3> trigger;
    std::string tag = "Untagged";
    std::optional<PropParticles> particles;
    std::vector<Prop> parts;
    // Top level only.
    int bay = 0;
    PropRole role = PropRole::None;
    Vec3 swingTo{0, 0, 0};
    float height = 0, seconds = 0;
};

struct LotLines {
    Vec3 first{0, 0, 0}, step{0, 0, 0};
    int count = 0;
    float width = 0, length = 0;
};

struct YardProps {
    std::vector<Prop> bayProps;
    LotLines lotLines;
};

// Broken props are logged (each line "<file>: bay_props[i].<field>: <problem>") and taken from
// `fallback` by bay and name. `clean`, when given, says whether nothing had to be logged.
YardProps ParseYardProps(const std::string& text, const std::string& fileName, const YardProps* fallback,
                         bool* clean = nullptr);
// yard_props.json from the content folder, with the built-in copy behind it. A text that read
// cleanly last time is not parsed again (every mission loads the yard).
YardProps LoadYardProps();

}  // namespace content::yard
