#pragma once
// Triangle meshes: shared model data that renderers draw and game code may edit
// (dents, skid marks). Every edit bumps the version so the renderer re-uploads it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// Axis-aligned box as centre and half extents.
struct Bounds {
    Vec3 center{0, 0, 0};
    Vec3 extents{0, 0, 0};

    Bounds() = default;
    Bounds(const Vec3& c, const Vec3& size) : center(c), extents(size * 0.5f) {}
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    void SetMinMax(const Vec3& lo, const Vec3& hi);
    void Encapsulate(const Vec3& p);
    bool Contains(const Vec3& p) const;
    // The box that holds this one after `m` (rotation and scale included).
    Bounds Transformed(const Mat4& m) const;
};

class Mesh {
public:
    std::string name;

    explicit Mesh(std::string n = {});
    Mesh(const Mesh& o);  // a copy is a new mesh with its own identity
    Mesh& operator=(const Mesh&) = delete;

    static std::shared_ptr<Mesh> Create(std::string n = {}) { return std::make_shared<Mesh>(std::move(n)); }
    // A mesh whose arrays `build` makes the first time anything reads or edits them: a run that
    // never draws nor dents it never pays for them. What is read is the same as if built at once.
    static std::shared_ptr<Mesh> Later(std::string n, std::function<void(Mesh&)> build);
    std::shared_ptr<Mesh> Clone() const { return std::make_shared<Mesh>(*this); }

    // Arrays. Setting any of them marks the mesh for re-upload.
    const std::vector<Vec3>& vertices() const { Ready(); return vertices_; }
    const std::vector<Vec3>& normals() const { Ready(); return normals_; }
    const std::vector<Vec4>& tangents() const { Ready(); return tangents_; }
    const std::vector<Color>& colors() const { Ready(); return colors_; }
    const std::vector<Vec2>& uv() const { Ready(); return uv_; }
    void SetVertices(std::vector<Vec3> v);
    void SetNormals(std::vector<Vec3> n);
    void SetTangents(std::vector<Vec4> t);
    void SetColors(std::vector<Color> c);
    void SetUV(std::vector<Vec2> uv);
    // Direct edits; the mesh counts as changed as soon as one of these is called.
    std::vector<Vec3>& EditVertices() { Touch(); boundsDirty_ = true; return vertices_; }
    std::vector<Vec3>& EditNormals() { Touch(); return normals_; }
    std::vector<Color>& EditColors() { Touch(); return colors_; }

    // Index triples; a front face winds clockwise when seen from the side it faces.
    int subMeshCount() const { Ready(); return static_cast<int>(submeshes_.size()); }
    void SetSubMeshCount(int n);
    const std::vector<int>& triangles() const { return GetTriangles(0); }
    const std::vector<int>& GetTriangles(int submesh) const;
    void SetTriangles(std::vector<int> tris);  // replaces every submesh with this one
    void SetTriangles(std::vector<int> tris, int submesh);
    int vertexCount() const { Ready(); return static_cast<int>(vertices_.size()); }

    void Clear();  // every array and submesh emptied
    void RecalculateNormals();
    void RecalculateBounds();
    // Follows the vertices unless set by hand (until the vertices change again).
    const Bounds& bounds() const;
    void SetBounds(const Bounds& b) { Ready(); bounds_ = b; boundsDirty_ = false; }

    // Appends `other` transformed by `m`; its submeshes follow this mesh's (or merge into `intoSubmesh`).
    void Append(const Mesh& other, const Mat4& m = Mat4(1.0f), int intoSubmesh = -1);
    // Paints every vertex (creates the colour array when absent).
    void SetAllColors(const Color& c);

    uint64_t id() const { return id_; }
    uint64_t version() const { Ready(); return version_; }
    void MarkChanged() { Touch(); }

    // Whether every index points at a vertex; a mesh that fails is not drawn.
    bool Valid() const;

private:
    void Touch() { Ready(); ++version_; }
    void Ready() const {
        if (later_) Build();
    }
    void Build() const;

    std::vector<Vec3> vertices_;
    std::vector<Vec3> normals_;
    std::vector<Vec4> tangents_;
    std::vector<Color> colors_;
    std::vector<Vec2> uv_;
    std::vector<std::vector<int>> submeshes_;
    mutable Bounds bounds_;
    mutable bool boundsDirty_ = false;
    uint64_t id_;
    uint64_t version_ = 1;
    mutable std::function<void(Mesh&)> later_;
};

using MeshPtr = std::shared_ptr<Mesh>;

// Procedural shapes, centred on the origin unless stated; +Z is the shape's forward.
namespace shapes {
MeshPtr Box(const Vec3& size = {1, 1, 1});
// Upright along Y, centred; `segments` around.
MeshPtr Cylinder(float radius = 0.5f, float height = 1.0f, int segments = 24);
// Ring lying in the XY plane (a gate one drives through along Z).
MeshPtr TorusRing(float radius = 1.0f, float tube = 0.15f, int segments = 32, int sides = 12);
// Flat star in the XY plane with thickness along Z.
MeshPtr Star(float outerRadius = 0.5f, float innerRadius = 0.22f, float thickness = 0.12f, int points = 5);
// Arrow pointing along +Z, lying flat (thickness along Y).
MeshPtr Arrow(float length = 1.0f, float width = 0.6f, float thickness = 0.12f);
// Horizontal plane facing up, `subdivisions` quads per side.
MeshPtr Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 1);
MeshPtr Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// A car body about 4.2 m long: submesh 0 is the paint, submesh 1 the glass, submesh 2 the trim
// (bumpers, lights). Wheels are separate (Cylinder turned on its side).
MeshPtr CarBody(float length = 4.2f, float width = 1.8f, float height = 1.45f);
}  // namespace shapes

}  // namespace engine
