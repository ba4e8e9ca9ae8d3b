#pragma once
// Procedural car parts: smooth lofted bodies dense enough to dent, wheels that show their spin,
// small trim boxes and lamp lenses. Coordinates: x right, y up (ground at 0), z forward.
#include <vector>

#include "engine/render/mesh.h"

namespace content::carmesh {

// A value along the car's length, linear between keys (z ascending); held beyond the ends.
struct Key {
    float z, value;
};
float Sample(const std::vector<Key>& keys, float z);

// A closed tube along z with rounded-box sections (|x/a|^e + |y/b|^e = 1) and flat end caps.
struct LoftSpec {
    float zBack = -2.0f, zFront = 2.0f;
    std::vector<Key> halfWidth, bottom, top;
    int stations = 40;      // sections along the length
    int ring = 20;          // points around each section
    float exponent = 4.0f;  // 2 is an ellipse; higher is boxier
    // Wheel arches: the bottom rises over circles around these axles (z, centre height, radius).
    struct Arch {
        float z, centreY, radius;
    };
    std::vector<Arch> arches;
};
engine::MeshPtr Loft(const LoftSpec& shape, const engine::Color& vertexColor = engine::Color::White());

// A box between two corners, painted with a vertex colour.
engine::MeshPtr ColoredBox(const engine::Vec3& lo, const engine::Vec3& hi, const engine::Color& c);

// A wheel turning about x: tyre (submesh 0, dark) and rim with spokes (submesh 1, metal).
engine::MeshPtr Wheel(float radius, float width);

// A flat lamp lens facing `normal` (±z), `w` × `h`.
engine::MeshPtr Lens(float w, float h, float facing);

// Appends `part` into `into`'s submesh `submesh`.
void Add(engine::Mesh& into, const engine::MeshPtr& part, int submesh,
         const engine::Mat4& m = engine::Mat4(1.0f));

}  // namespace content::carmesh
