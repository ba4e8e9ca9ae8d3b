/*
 * Keeps triangle meshes as parallel vertex arrays plus one index list per submesh, and generates
 * simple solids from formulas. Array setters first run any postponed build, then replace the data
 * and bump the version; bounds are recomputed on the next read after the vertices change. The
 * shape functions feed vertices and triangles into a builder, which settles the winding from the
 * normals and moves its arrays into a new mesh. Flat outlines are extruded along z, and shapes
 * that need another orientation are then appended through a matrix into a second mesh.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {
// Atomic, so meshes made on several threads at once still get different ids. Both constructors
// draw from it.
std::atomic<uint64_t> g_nextMeshId{1};
// GetTriangles returns a reference, so its answer for a bad submesh needs an object that outlives
// the call.
const std::vector<int> kNoTriangles;
}  // namespace

// ---- Bounds ----

void Bounds::SetMinMax(const Vec3& lo, const Vec3& hi) {
    // Expects lo <= hi on each axis, or the extents turn negative. For x from 1 to 5 the centre is
    // 3 and the half extent 2.
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

// A default box is a point at the origin, so growing one keeps the origin inside.
// RecalculateBounds starts from the first vertex for that reason.
void Bounds::Encapsulate(const Vec3& p) { SetMinMax(glm::min(min(), p), glm::max(max(), p)); }

bool Bounds::Contains(const Vec3& p) const {
    Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

// The centre moves as a point, while the extents go through the matrix with its entries made
// positive, which adds up the farthest reach of the corners. Extents (2, 1, 0) turned 90 degrees
// about z become (1, 2, 0); at other angles the box can be larger than the turned shape.
Bounds Bounds::Transformed(const Mat4& m) const {
    Bounds b;
    b.center = Vec3(m * Vec4(center, 1.0f));
    glm::mat3 a(m);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) a[c][r] = std::fabs(a[c][r]);
    b.extents = a * extents;
    return b;
}

// ---- Mesh ----

Mesh::Mesh(std::string n) : name(std::move(n)), submeshes_(1), id_(g_nextMeshId++) {}

// The copy takes finished arrays and bounds, so it has no postponed build and clean bounds. Its
// version starts again at 1 under a fresh id.
Mesh::Mesh(const Mesh& o)
    : name((o.Ready(), o.name)),  // a later original is built before its arrays are copied
      vertices_(o.vertices_),
      normals_(o.normals_),
      tangents_(o.tangents_),
      colors_(o.colors_),
      uv_(o.uv_),
      submeshes_(o.submeshes_),
      bounds_(o.bounds()),
      id_(g_nextMeshId++) {}

std::shared_ptr<Mesh> Mesh::Later(std::string n, std::function<void(Mesh&)> build) {
    auto m = Create(std::move(n));
    m->later_ = std::move(build);
    return m;
}

void Mesh::Build() const {
    // Taken out first: the build's own reads and writes see a mesh that is already ready.
    auto build = std::move(later_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly; otherwise
    // Ready() could enter Build() again from inside the build.
    later_ = nullptr;
    build(const_cast<Mesh&>(*this));
}

// Ready() has to come first here and in the other setters: a build still pending would run later
// and overwrite the new data. The other arrays keep their length, so the caller resizes them to
// match.
void Mesh::SetVertices(std::vector<Vec3> v) {
    Ready();
    vertices_ = std::move(v);
    boundsDirty_ = true;
    Touch();
}

// Lazy: several vertex edits in a row cost one recalculation, at the next read. The version stays
// as it is, since the drawn data has not changed.
const Bounds& Mesh::bounds() const {
    Ready();
    if (boundsDirty_) const_cast<Mesh*>(this)->RecalculateBounds();
    return bounds_;
}
void Mesh::SetNormals(std::vector<Vec3> n) { Ready(); normals_ = std::move(n); Touch(); }
void Mesh::SetTangents(std::vector<Vec4> t) { Ready(); tangents_ = std::move(t); Touch(); }
void Mesh::SetColors(std::vector<Color> c) { Ready(); colors_ = std::move(c); Touch(); }
void Mesh::SetUV(std::vector<Vec2> uv) { Ready(); uv_ = std::move(uv); Touch(); }

// At least one submesh remains, so 0 or a negative count gives 1. Shrinking drops the triangles of
// the removed submeshes.
void Mesh::SetSubMeshCount(int n) {
    Ready();
    submeshes_.resize(static_cast<size_t>(std::max(1, n)));
    Touch();
}

// The range check also triggers a postponed build, through subMeshCount(). The reference lasts
// until the submeshes are next changed, so copy the list before setting it back.
const std::vector<int>& Mesh::GetTriangles(int submesh) const {
    if (submesh < 0 || submesh >= subMeshCount()) return kNoTriangles;
    return submeshes_[static_cast<size_t>(submesh)];
}

void Mesh::SetTriangles(std::vector<int> tris) {
    Ready();
    submeshes_.assign(1, std::move(tris));
    Touch();
}

void Mesh::SetTriangles(std::vector<int> tris, int submesh) {
    Ready();
    if (submesh < 0) {
        LogWarning("mesh '{}': submesh {} does not exist", name, submesh);
        return;
    }
    // Submeshes skipped over are created empty: setting number 3 on a mesh with one submesh leaves
    // 1 and 2 without triangles.
    if (submesh >= subMeshCount()) submeshes_.resize(static_cast<size_t>(submesh) + 1);
    submeshes_[static_cast<size_t>(submesh)] = std::move(tris);
    Touch();
}

// Leaves one empty submesh, as in a new mesh. The zero box is already right for no vertices, so
// the bounds are not marked dirty.
void Mesh::Clear() {
    Ready();
    vertices_.clear();
    normals_.clear();
    tangents_.clear();
    colors_.clear();
    uv_.clear();
    submeshes_.assign(1, {});
    bounds_ = {};
    boundsDirty_ = false;
    Touch();
}

// Sums the face normals at each vertex, then normalises. The cross product is as long as twice the
// triangle's area, so large triangles weigh more. Shared vertices come out smooth; an edge stays
// hard where its vertices are duplicated.
void Mesh::RecalculateNormals() {
    Ready();
    std::vector<Vec3> n(vertices_.size(), Vec3(0));
    const int count = vertexCount();
    for (const auto& tris : submeshes_)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            int a = tris[i], b = tris[i + 1], c = tris[i + 2];
            // Triples with an index outside the vertex array are skipped instead of read.
            if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
            // Clockwise front faces: this cross product points out of the front.
            Vec3 f = glm::cross(vertices_[size_t(b)] - vertices_[size_t(a)], vertices_[size_t(c)] - vertices_[size_t(a)]);
            n[size_t(a)] += f;
            n[size_t(b)] += f;
            n[size_t(c)] += f;
        }
    for (auto& v : n) {
        float l = glm::length(v);
        // A vertex that no triangle uses, or whose faces cancel out, has no direction to
        // normalise; it gets straight up instead of NaN.
        v = l > 1e-12f ? v / l : Vec3(0, 1, 0);
    }
    normals_ = std::move(n);
    Touch();
}

// Replaces bounds set by hand as well. An empty mesh gets a zero box at the origin.
void Mesh::RecalculateBounds() {
    Ready();
    boundsDirty_ = false;
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (const Vec3& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_.SetMinMax(lo, hi);
}

bool Mesh::Valid() const {
    // vertexCount() runs a postponed build, so it must come before the loop reads submeshes_
    // directly.
    const int count = vertexCount();
    for (const auto& tris : submeshes_) {
        if (tris.size() % 3 != 0) return false;
        for (int i : tris)
            if (i < 0 || i >= count) return false;
    }
    return true;
}

void Mesh::SetAllColors(const Color& c) {
    Ready();
    colors_.assign(vertices_.size(), c);
    Touch();
}

// Vertices are added after the existing ones and the indices shifted to match. `other` must be a
// different mesh, because its arrays are read while these grow. A mirroring `m` reverses the
// winding, which is not corrected here; CarBody re-winds its triangles itself.
void Mesh::Append(const Mesh& other, const Mat4& m, int intoSubmesh) {
    Ready();
    other.Ready();
    const size_t base = vertices_.size();
    const size_t add = other.vertices_.size();
    // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
    // turns (1, 1, 0) into (0.5, 1, 0) before normalising. The 3x3 part of `m` must therefore be
    // invertible.
    glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
    // Tangents run along the surface, so they follow the matrix itself; w is carried over
    // unchanged.
    glm::mat3 tm(m);
    // Keep every array either empty or as long as the vertex array.
    auto pad = [&](auto& mine, const auto& theirs, auto fill) {
        // An array absent on both sides stays absent. With 4 uncoloured vertices here and 3
        // coloured ones in `other`, the result is 4 white entries followed by the 3 copied ones.
        if (mine.empty() && theirs.empty()) return;
        mine.resize(base, fill);
        for (size_t i = 0; i < add; ++i) mine.push_back(i < theirs.size() ? theirs[i] : fill);
    };
    for (const Vec3& v : other.vertices_) vertices_.push_back(Vec3(m * Vec4(v, 1.0f)));
    std::vector<Vec3> on;
    on.reserve(other.normals_.size());
    for (const Vec3& n : other.normals_) {
        Vec3 t = nm * n;
        float l = glm::length(t);
        on.push_back(l > 1e-12f ? t / l : Vec3(0, 1, 0));
    }
    std::vector<Vec4> ot;
    for (const Vec4& t : other.tangents_) ot.push_back(Vec4(glm::normalize(tm * Vec3(t)), t.w));
    // Same rule as `pad`, with straight up standing in for missing normals.
    std::vector<Vec3> myNormals = std::move(normals_);
    normals_.clear();
    if (!myNormals.empty() || !on.empty()) {
        myNormals.resize(base, Vec3(0, 1, 0));
        normals_ = std::move(myNormals);
        for (size_t i = 0; i < add; ++i) normals_.push_back(i < on.size() ? on[i] : Vec3(0, 1, 0));
    }
    pad(tangents_, ot, Vec4(1, 0, 0, 1));
    pad(colors_, other.colors_, Color::White());
    pad(uv_, other.uv_, Vec2(0));
    for (int s = 0; s < other.subMeshCount(); ++s) {
        // Without `intoSubmesh`, submesh s of `other` joins submesh s here, so parts that share a
        // number also share a submesh afterwards.
        int target = intoSubmesh >= 0 ? intoSubmesh : s;
        if (target >= subMeshCount()) submeshes_.resize(size_t(target) + 1);
        auto& dst = submeshes_[size_t(target)];
        // `base` is the vertex count from before the append: with 8 vertices already here, index 2
        // becomes 10.
        for (int i : other.submeshes_[size_t(s)]) dst.push_back(i + int(base));
    }
    // The vertices were extended directly, without marking the bounds dirty, so they are refreshed
    // here.
    RecalculateBounds();
    Touch();
}

// ---- shapes ----

namespace shapes {
namespace {

constexpr float kPi = 3.14159265358979f;

// Collects vertices and triangles; every triangle is wound to face along its vertices' normals.
struct Builder {
    // Parallel arrays: Vert() adds one entry to each, which keeps them equally long.
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<Color> col;
    std::vector<std::vector<int>> sub{1};
    // Current state, like a pen: `submesh` applies to triangles and `color` to vertices added from
    // then on.
    int submesh = 0;
    Color color = Color::White();

    // Returns the new vertex's index for use in Tri(). The normal may have any length except zero.
    int Vert(const Vec3& p, const Vec3& normal, const Vec2& t = {0, 0}) {
        v.push_back(p);
        n.push_back(glm::normalize(normal));
        uv.push_back(t);
        col.push_back(color);
        return int(v.size()) - 1;
    }
    // Callers may pass corners in either order. For (0,0,0), (1,0,0), (0,0,1) with normals up, the
    // cross product points down, so the last two are swapped. The vertices' normals must be right,
    // since they alone decide the front.
    void Tri(int a, int b, int c) {
        Vec3 face = glm::cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
        Vec3 want = n[size_t(a)] + n[size_t(b)] + n[size_t(c)];
        if (size_t(submesh) >= sub.size()) sub.resize(size_t(submesh) + 1);
        auto& t = sub[size_t(submesh)];
        if (glm::dot(face, want) >= 0) {
            t.insert(t.end(), {a, b, c});
        } else {
            t.insert(t.end(), {a, c, b});
        }
    }
    // The corners must go around the quad, since it is split along the diagonal from a to c.
    void Quad(int a, int b, int c, int d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A flat quad facing `normal` from four corners in order around it.
    void FlatQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& normal,
                  Vec2 uvScale = {1, 1}) {
        int i0 = Vert(a, normal, Vec2(0, 0) * uvScale), i1 = Vert(b, normal, Vec2(1, 0) * uvScale);
        int i2 = Vert(c, normal, Vec2(1, 1) * uvScale), i3 = Vert(d, normal, Vec2(0, 1) * uvScale);
        Quad(i0, i1, i2, i3);
    }
    // Moves the arrays out, so a builder makes one mesh and is then spent.
    MeshPtr Finish(const std::string& name) {
        auto m = Mesh::Create(name);
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUV(std::move(uv));
        m->SetColors(std::move(col));
        m->SetSubMeshCount(int(sub.size()));
        for (size_t i = 0; i < sub.size(); ++i) m->SetTriangles(std::move(sub[i]), int(i));
        m->RecalculateBounds();
        return m;
    }
};

// Four separate vertices per face, 24 in all, keep the edges hard. The normals are fixed, so `lo`
// must be the smaller corner on each axis or they would point inwards.
void AddBox(Builder& b, const Vec3& lo, const Vec3& hi) {
    Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                 {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    b.FlatQuad(c[0], c[1], c[2], c[3], {0, 0, -1});
    b.FlatQuad(c[5], c[4], c[7], c[6], {0, 0, 1});
    b.FlatQuad(c[4], c[0], c[3], c[7], {-1, 0, 0});
    b.FlatQuad(c[1], c[5], c[6], c[2], {1, 0, 0});
    b.FlatQuad(c[3], c[2], c[6], c[7], {0, 1, 0});
    b.FlatQuad(c[4], c[5], c[1], c[0], {0, -1, 0});
}

// Extrudes 2D shapes (x, y) along z from z0 to z1. `caps` are convex polygons that tile the shape;
// `outline` walks its border; `edgeSubmesh` (optional) picks a submesh per outline edge, -1 skips it.
void Extrude(Builder& b, const std::vector<std::vector<Vec2>>& caps, const std::vector<Vec2>& outline,
             float z0, float z1, int capSubmesh, const std::vector<int>& edgeSubmesh = {}) {
    int keep = b.submesh;
    b.submesh = capSubmesh;
    for (float z : {z0, z1}) {
        Vec3 normal(0, 0, z == z0 ? -1.0f : 1.0f);
        for (const auto& poly : caps) {
            std::vector<int> idx;
            for (const Vec2& p : poly) idx.push_back(b.Vert({p.x, p.y, z}, normal, p));
            // A fan from the first corner, which covers the polygon correctly because the caps are
            // convex. Their texture coordinates are the plain 2D positions.
            for (size_t i = 1; i + 1 < idx.size(); ++i) b.Tri(idx[0], idx[i], idx[i + 1]);
        }
    }
    // Outward normals from the outline's orientation.
    float area = 0;
    // Shoelace sum, twice the signed area. The unit square walked counter-clockwise gives 2; its
    // bottom edge runs (1, 0), so its outward normal is (0, -1).
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec2& p = outline[i];
        const Vec2& q = outline[(i + 1) % outline.size()];
        area += p.x * q.y - q.x * p.y;
    }
    float sign = area >= 0 ? 1.0f : -1.0f;  // counter-clockwise: outward is (dy, -dx)
    for (size_t i = 0; i < outline.size(); ++i) {
        // Edges beyond the end of the list fall back to the caps' submesh, so an empty list puts
        // the whole shape in one.
        int sm = i < edgeSubmesh.size() ? edgeSubmesh[i] : capSubmesh;
        if (sm < 0) continue;
        b.submesh = sm;
        Vec2 p = outline[i], q = outline[(i + 1) % outline.size()];
        Vec2 d = q - p;
        Vec3 normal(sign * d.y, -sign * d.x, 0);
        // A repeated point gives an edge without direction, whose normal could not be normalised.
        if (glm::length(normal) < 1e-9f) continue;
        float len = glm::length(d);
        // Texture coordinates span the edge length and the depth, so a picture keeps its scale on
        // long and short sides.
        b.FlatQuad({p.x, p.y, z0}, {q.x, q.y, z0}, {q.x, q.y, z1}, {p.x, p.y, z1}, normal, {len, z1 - z0});
    }
    b.submesh = keep;
}

// `m` should not mirror, because the winding is copied as it is.
MeshPtr Rotated(MeshPtr src, const Mat4& m, const std::string& name) {
    auto out = Mesh::Create(name);
    out->SetSubMeshCount(src->subMeshCount());
    out->Append(*src, m);
    return out;
}

}  // namespace

MeshPtr Box(const Vec3& size) {
    Builder b;
    AddBox(b, -size * 0.5f, size * 0.5f);
    return b.Finish("Box");
}

MeshPtr Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    Builder b;
    float h = height * 0.5f;
    std::vector<int> bottom, top;
    // One column more than there are segments: the first and last share a position but have u 0
    // and 1, so the texture does not run backwards across the seam.
    for (int i = 0; i <= segments; ++i) {
        float a = 2 * kPi * float(i) / float(segments);
        Vec3 dir(std::cos(a), 0, std::sin(a));
        float u = float(i) / float(segments);
        bottom.push_back(b.Vert(dir * radius + Vec3(0, -h, 0), dir, {u, 0}));
        top.push_back(b.Vert(dir * radius + Vec3(0, h, 0), dir, {u, 1}));
    }
    for (int i = 0; i < segments; ++i) b.Quad(bottom[size_t(i)], bottom[size_t(i) + 1], top[size_t(i) + 1], top[size_t(i)]);
    // The caps need their own rim vertices because their normals differ from the side's. With 24
    // segments that makes 50 side vertices and 50 for both caps.
    for (float y : {-h, h}) {
        Vec3 normal(0, y > 0 ? 1.0f : -1.0f, 0);
        int c = b.Vert({0, y, 0}, normal, {0.5f, 0.5f});
        std::vector<int> rim;
        for (int i = 0; i < segments; ++i) {
            float a = 2 * kPi * float(i) / float(segments);
            rim.push_back(b.Vert({std::cos(a) * radius, y, std::sin(a) * radius}, normal,
                                 {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}));
        }
        // The modulo closes the rim on its first vertex; no seam copy is needed, as the cap's
        // picture is continuous there.
        for (int i = 0; i < segments; ++i) b.Tri(c, rim[size_t(i)], rim[size_t((i + 1) % segments)]);
    }
    return b.Finish("Cylinder");
}

MeshPtr TorusRing(float radius, float tube, int segments, int sides) {
    segments = std::max(3, segments);
    sides = std::max(3, sides);
    Builder b;
    std::vector<std::vector<int>> grid(size_t(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        float u = 2 * kPi * float(i) / float(segments);
        Vec3 dir(std::cos(u), std::sin(u), 0);
        for (int j = 0; j <= sides; ++j) {
            float w = 2 * kPi * float(j) / float(sides);
            // A unit vector, since `dir` is perpendicular to z. `radius` reaches the middle of the
            // tube, so radius 1 and tube 0.15 span 0.85 to 1.15 from the centre.
            Vec3 normal = dir * std::cos(w) + Vec3(0, 0, std::sin(w));
            grid[size_t(i)].push_back(b.Vert(dir * radius + normal * tube, normal,
                                             {float(i) / float(segments), float(j) / float(sides)}));
        }
    }
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j)
            b.Quad(grid[size_t(i)][size_t(j)], grid[size_t(i) + 1][size_t(j)], grid[size_t(i) + 1][size_t(j) + 1],
                   grid[size_t(i)][size_t(j) + 1]);
    return b.Finish("TorusRing");
}

MeshPtr Star(float outerRadius, float innerRadius, float thickness, int points) {
    points = std::max(3, points);
    std::vector<Vec2> rim;
    for (int i = 0; i < points * 2; ++i) {
        // Starts at 90 degrees, so the first tip points up. Five points give ten rim positions 36
        // degrees apart, with tips at even i and notches at odd i.
        float a = kPi * 0.5f + kPi * float(i) / float(points);
        float r = (i % 2 == 0) ? outerRadius : innerRadius;
        rim.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    // The star is star-shaped around its centre: one triangle per rim edge tiles it.
    std::vector<std::vector<Vec2>> caps;
    for (size_t i = 0; i < rim.size(); ++i) caps.push_back({Vec2(0), rim[i], rim[(i + 1) % rim.size()]});
    Builder b;
    Extrude(b, caps, rim, -thickness * 0.5f, thickness * 0.5f, 0);
    return b.Finish("Star");
}

MeshPtr Arrow(float length, float width, float thickness) {
    // Drawn pointing +Y in the XY plane, then laid flat pointing +Z.
    float headLen = length * 0.45f, shaft = width * 0.4f;
    // For length 1 the shaft runs from -0.5 to 0.05 and the head from there to 0.5.
    float y0 = -length * 0.5f, yh = y0 + (length - headLen), y1 = length * 0.5f;
    std::vector<Vec2> shaftRect{{-shaft * 0.5f, y0}, {shaft * 0.5f, y0}, {shaft * 0.5f, yh}, {-shaft * 0.5f, yh}};
    std::vector<Vec2> head{{-width * 0.5f, yh}, {width * 0.5f, yh}, {0, y1}};
    std::vector<Vec2> outline{{-shaft * 0.5f, y0}, {shaft * 0.5f, y0}, {shaft * 0.5f, yh}, {width * 0.5f, yh},
                              {0, y1},           {-width * 0.5f, yh}, {-shaft * 0.5f, yh}};
    Builder b;
    // The whole outline is concave where head meets shaft, so the caps are a rectangle and a
    // triangle, each convex as Extrude needs.
    Extrude(b, {shaftRect, head}, outline, -thickness * 0.5f, thickness * 0.5f, 0);
    auto flat = b.Finish("Arrow");
    return Rotated(flat, glm::mat4_cast(AngleAxis(90, {1, 0, 0})), "Arrow");
}

MeshPtr Plane(float width, float depth, int subdivisions) {
    subdivisions = std::max(1, subdivisions);
    Builder b;
    std::vector<std::vector<int>> grid(size_t(subdivisions) + 1);
    // Neighbouring quads share vertices, as all normals point up; 1 subdivision gives 4 vertices
    // and 2 triangles.
    for (int i = 0; i <= subdivisions; ++i)
        for (int j = 0; j <= subdivisions; ++j) {
            float u = float(i) / float(subdivisions), w = float(j) / float(subdivisions);
            grid[size_t(i)].push_back(b.Vert({(u - 0.5f) * width, 0, (w - 0.5f) * depth}, {0, 1, 0}, {u, w}));
        }
    for (int i = 0; i < subdivisions; ++i)
        for (int j = 0; j < subdivisions; ++j)
            b.Quad(grid[size_t(i)][size_t(j)], grid[size_t(i) + 1][size_t(j)], grid[size_t(i) + 1][size_t(j) + 1],
                   grid[size_t(i)][size_t(j) + 1]);
    return b.Finish("Plane");
}

MeshPtr Sphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    // At least two rings, so that the bottom and top pole rows are different rows.
    rings = std::max(2, rings);
    Builder b;
    std::vector<std::vector<int>> grid(size_t(rings) + 1);
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * kPi * float(s) / float(segments);
            Vec3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            grid[size_t(r)].push_back(b.Vert(n * radius, n, {float(s) / float(segments), float(r) / float(rings)}));
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            int a = grid[size_t(r)][size_t(s)], bb = grid[size_t(r)][size_t(s) + 1];
            int c = grid[size_t(r) + 1][size_t(s) + 1], d = grid[size_t(r) + 1][size_t(s)];
            // At a pole one side of the quad shrinks to a point, so one of its two triangles would
            // have no area and is left out. With 24 segments and 16 rings that leaves 720
            // triangles.
            if (r == 0) b.Tri(a, c, d);                 // the bottom pole row is a fan
            else if (r == rings - 1) b.Tri(a, bb, c);  // and so is the top one
            else b.Quad(a, bb, c, d);
        }
    return b.Finish("Sphere");
}

MeshPtr CarBody(float length, float width, float height) {
    // Side profile in (z, y) for a 4.2 × 1.45 m car, scaled to the requested size, extruded across x.
    const float sz = length / 4.2f, sy = height / 1.45f;
    auto P = [&](float z, float y) { return Vec2(z * sz, y * sy); };
    std::vector<Vec2> lower{P(-2.1f, 0.32f), P(2.1f, 0.32f),  P(2.1f, 0.62f),   P(1.95f, 0.78f),
                            P(0.75f, 0.86f), P(-1.7f, 0.92f), P(-2.05f, 0.88f), P(-2.1f, 0.6f)};
    std::vector<Vec2> cabin{P(-1.7f, 0.92f), P(0.75f, 0.86f), P(0.05f, 1.42f), P(-1.1f, 1.42f)};
    Builder b;
    // The extrusion runs along z; turn (z, y, x) into the car's (x, y, z) afterwards.
    auto toXY = [](std::vector<Vec2> pts) { return pts; };
    // The cabin is inset by a fixed 0.12 per side, whatever the scale, so the width must stay
    // above 0.24.
    float hw = width * 0.5f, cw = width * 0.5f - 0.12f;
    Extrude(b, {toXY(lower)}, lower, -hw, hw, 0);
    // Cabin: side windows and windscreens are glass, the roof paint; its base hides under the roof line.
    Extrude(b, {toXY(cabin)}, cabin, -cw, cw, 1, {-1, 1, 0, 1});
    // Trim: bumpers, head and tail lights, coloured through vertex colours.
    b.submesh = 2;
    // The paint and glass were added while the colour was still white, so their vertex colours
    // leave the material's colour unchanged.
    b.color = Color(0.12f, 0.12f, 0.13f);
    AddBox(b, Vec3(2.02f * sz, 0.30f * sy, -hw - 0.02f), Vec3(2.16f * sz, 0.50f * sy, hw + 0.02f));
    AddBox(b, Vec3(-2.16f * sz, 0.30f * sy, -hw - 0.02f), Vec3(-2.02f * sz, 0.50f * sy, hw + 0.02f));
    b.color = Color(1.0f, 0.97f, 0.8f);
    // The sign moves the lamp's centre and the half width is applied afterwards, so `lo` stays
    // below `hi` on both sides, as AddBox requires.
    for (float s : {-1.0f, 1.0f})
        AddBox(b, Vec3(2.05f * sz, 0.58f * sy, s * (hw - 0.12f) - 0.2f), Vec3(2.12f * sz, 0.68f * sy, s * (hw - 0.12f) + 0.2f));
    b.color = Color(0.85f, 0.05f, 0.05f);
    for (float s : {-1.0f, 1.0f})
        AddBox(b, Vec3(-2.13f * sz, 0.62f * sy, s * (hw - 0.12f) - 0.18f), Vec3(-2.07f * sz, 0.74f * sy, s * (hw - 0.12f) + 0.18f));
    auto zy = b.Finish("CarBody");
    // (z, y, x) -> (x, y, z): the profile axis becomes forward. A reflection, so re-wind afterwards.
    Mat4 swap(0.0f);
    // Matrices are indexed by column, then row. The point (2, 1, 0.5) becomes (0.5, 1, 2).
    swap[0][2] = 1;  // x -> z
    swap[1][1] = 1;
    swap[2][0] = 1;  // z -> x
    swap[3][3] = 1;
    auto out = Mesh::Create("CarBody");
    out->SetSubMeshCount(zy->subMeshCount());
    out->Append(*zy, swap);
    for (int s = 0; s < out->subMeshCount(); ++s) {
        // A copy, because SetTriangles replaces the list this reference points into. The overload
        // with a submesh keeps the other submeshes.
        std::vector<int> t = out->GetTriangles(s);
        for (size_t i = 0; i + 2 < t.size(); i += 3) std::swap(t[i + 1], t[i + 2]);
        out->SetTriangles(std::move(t), s);
    }
    return out;
}

}  // namespace shapes
}  // namespace engine
