/*
 * Builds the car's parts as meshes from plain measurements. Loft samples the key lists at stations
 * along z, lays a ring of points at each, joins neighbouring rings with triangles and closes both
 * ends. Wheel and Lens are put together from simple shapes, and Wheel passes its work to
 * Mesh::Later as a function where the others build at once.
 */
#include "content/cars/car_meshes.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

using namespace engine;

namespace content::carmesh {

namespace {
constexpr float kPi = 3.14159265358979f;

// Winds every triangle so that it faces `outward` (clockwise seen from the front).
void Tri(std::vector<int>& tris, const std::vector<Vec3>& v, int a, int b, int c, const Vec3& outward) {
    // The cross product is compared with the wanted direction, and b and c change places if it
    // points the other way. For (0,0,0), (1,0,0), (0,1,0) it is +z, so the order stays for an
    // outward of +z and is swapped for -z.
    Vec3 f = glm::cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
    if (glm::dot(f, outward) >= 0)
        tris.insert(tris.end(), {a, b, c});
    else
        tris.insert(tris.end(), {a, c, b});
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is set aside
// first: -0.25 to the power 0.5 gives -0.5.
float SignedPow(float v, float p) { return v < 0 ? -std::pow(-v, p) : std::pow(v, p); }
}  // namespace

// Linear between keys, constant beyond the first and last, and 0 without keys. Keys (-2, 0.8) and
// (0, 1.0) give 0.9 at z = -1. The keys must be sorted by z.
float Sample(const std::vector<Key>& keys, float z) {
    if (keys.empty()) return 0.0f;
    if (z <= keys.front().z) return keys.front().value;
    if (z >= keys.back().z) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (z <= keys[i].z) {
            const Key& a = keys[i - 1];
            const Key& b = keys[i];
            float t = b.z > a.z ? (z - a.z) / (b.z - a.z) : 0.0f;
            return a.value + (b.value - a.value) * t;
        }
    }
    return keys.back().value;
}

MeshPtr Loft(const LoftSpec& s, const Color& vertexColor) {
    // At least two stations, because the spacing divides by ns - 1.
    const int ns = std::max(2, s.stations), nr = std::max(8, s.ring);
    std::vector<Vec3> v;
    std::vector<Vec3> centres;
    std::vector<int> tris;
    v.reserve(size_t(ns * nr + 2 * (nr + 1)));
    // The section is a superellipse: exponent 2 gives power 1, a true ellipse, and 6 gives 0.33,
    // close to a rectangle.
    const float p = 2.0f / std::max(1.0f, s.exponent);
    for (int i = 0; i < ns; ++i) {
        const float z = s.zBack + (s.zFront - s.zBack) * float(i) / float(ns - 1);
        float bottom = Sample(s.bottom, z);
        const float top = Sample(s.top, z);
        for (const auto& arch : s.arches) {
            float dz = z - arch.z;
            // Lifts the bottom edge to the arch circle. With centre 0.34 and radius 0.39 it
            // reaches 0.73 above the axle and 0.70 at 0.15 to either side; max keeps the arch from
            // lowering the body.
            if (std::fabs(dz) < arch.radius) bottom = std::max(bottom, arch.centreY + std::sqrt(arch.radius * arch.radius - dz * dz));
        }
        // Where an arch would reach the top, 4 cm of body remain, so the ring cannot turn inside
        // out.
        bottom = std::min(bottom, top - 0.04f);
        const float a = Sample(s.halfWidth, z), b = (top - bottom) * 0.5f, cy = (top + bottom) * 0.5f;
        centres.push_back({0, cy, z});
        for (int j = 0; j < nr; ++j) {
            const float th = 2.0f * kPi * float(j) / float(nr);
            v.push_back({a * SignedPow(std::cos(th), p), cy + b * SignedPow(std::sin(th), p), z});
        }
    }
    for (int i = 0; i + 1 < ns; ++i) {
        for (int j = 0; j < nr; ++j) {
            const int j2 = (j + 1) % nr;
            // Point j of ring i has index i * nr + j; j2 wraps round to close the ring.
            const int a = i * nr + j, b = i * nr + j2, c = (i + 1) * nr + j2, d = (i + 1) * nr + j;
            const Vec3 out = v[size_t(a)] - centres[size_t(i)];
            Tri(tris, v, a, b, c, out);
            Tri(tris, v, a, c, d, out);
        }
    }
    // End caps get their own vertices so they stay flat.
    for (int end = 0; end < 2; ++end) {
        const int i = end == 0 ? 0 : ns - 1;
        const Vec3 out(0, 0, end == 0 ? -1.0f : 1.0f);
        const int centre = int(v.size());
        v.push_back(centres[size_t(i)]);
        const int rim = int(v.size());
        for (int j = 0; j < nr; ++j) v.push_back(v[size_t(i * nr + j)]);
        for (int j = 0; j < nr; ++j) Tri(tris, v, centre, rim + j, rim + (j + 1) % nr, out);
    }
    auto m = Mesh::Create("Loft");
    // Taken now because v is moved from on the next line.
    const size_t count = v.size();
    m->SetVertices(std::move(v));
    m->SetTriangles(std::move(tris));
    m->RecalculateNormals();
    m->SetColors(std::vector<Color>(count, vertexColor));
    m->SetUV(std::vector<Vec2>(count, Vec2(0)));
    m->RecalculateBounds();
    return m;
}

MeshPtr ColoredBox(const Vec3& lo, const Vec3& hi, const Color& c) {
    MeshPtr box = shapes::Box(hi - lo);
    auto m = Mesh::Create("Box");
    m->Append(*box, glm::translate(Mat4(1.0f), (lo + hi) * 0.5f));
    m->SetAllColors(c);
    return m;
}

MeshPtr Wheel(float radius, float width) {
    return Mesh::Later("Wheel", [radius, width](Mesh& m) {
        // Submesh 0 is the tyre, submesh 1 the rim and spokes, so each can have its own material.
        m.SetSubMeshCount(2);
        // Cylinders stand along y: lay them along x.
        const Mat4 lay = glm::rotate(Mat4(1.0f), kPi * 0.5f, Vec3(0, 0, 1));
        MeshPtr tyre = shapes::Cylinder(radius, width, 28);
        tyre->SetAllColors(Color(0.08f, 0.08f, 0.09f));
        Add(m, tyre, 0, lay);
        // 1 cm wider than the tyre on each side, so their faces do not coincide.
        MeshPtr rim = shapes::Cylinder(radius * 0.62f, width + 0.02f, 20);
        rim->SetAllColors(Color(0.72f, 0.73f, 0.76f));
        Add(m, rim, 1, lay);
        // Five spokes on each face make the spin visible.
        const float hub = width * 0.5f + 0.015f;
        for (float side : {-1.0f, 1.0f}) {
            for (int k = 0; k < 5; ++k) {
                const float ang = 2.0f * kPi * float(k) / 5.0f;
                // The spoke is turned about the axle first, in steps of 72 degrees, and then moved
                // out to its face.
                Mat4 t = glm::translate(Mat4(1.0f), Vec3(side * hub, 0, 0));
                t = glm::rotate(t, ang, Vec3(1, 0, 0));
                MeshPtr spoke = ColoredBox({-0.012f, -0.03f, 0.0f}, {0.012f, 0.03f, radius * 0.6f}, Color(0.32f, 0.33f, 0.36f));
                Add(m, spoke, 1, t);
            }
        }
        m.RecalculateBounds();
    });
}

// The visible face lies at z = 0 either way, with the 2 cm of depth behind it, so a lens can be
// placed by its face.
MeshPtr Lens(float w, float h, float facing) {
    return ColoredBox({-w * 0.5f, -h * 0.5f, facing > 0 ? -0.02f : 0.0f}, {w * 0.5f, h * 0.5f, facing > 0 ? 0.0f : 0.02f},
                      Color::White());
}

void Add(Mesh& into, const MeshPtr& part, int submesh, const Mat4& m) {
    if (part) into.Append(*part, m, submesh);
}

}  // namespace content::carmesh
