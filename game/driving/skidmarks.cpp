/*
 * Records sideways tyre slides as linked sections and draws them as one mesh. Each WheelSkidmarks
 * passes the number returned by its last AddSkidMark into the next call, which chains its sections
 * into one mark; -1 breaks the chain. Sections are added in the physics step and only flag the
 * mesh as stale, and LateUpdate then rebuilds it. Awake must have sized the ring buffer before
 * sections can be stored.
 */
#include "game/driving/skidmarks.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/components.h"

using namespace engine;

namespace game {

void Skidmarks::Awake() {
    if (maxMarks < 1) {
        LogWarning("Skidmarks: maxMarks {} is not usable, keeping 1024", maxMarks);
        maxMarks = 1024;
    }
    skidmarks.assign(size_t(maxMarks), markSection{});
    MeshFilter* mf = GetComponent<MeshFilter>();
    if (!mf) mf = gameObject().AddComponent<MeshFilter>();
    if (!mf->sharedMesh) mf->SetMesh(Mesh::Create("Skidmarks"));
}

// Sections are stored in world coordinates.
void Skidmarks::Start() {
    if (transform().position() != Vec3(0, 0, 0)) transform().SetPosition({0, 0, 0});
}

int Skidmarks::AddSkidMark(Vec3 pos, Vec3 normal, float intensity, int lastIndex) {
    // Only the upper end is clamped; a negative intensity is refused below, and the -1 returned
    // makes the caller's next section start a new mark.
    intensity = std::min(intensity, 1.0f);
    if (intensity < 0 || skidmarks.empty()) return -1;
    const int slots = int(skidmarks.size());
    // Only a section still in the buffer after this one is written can be joined; any other
    // number (negative, not yet added, overwritten) starts a new mark and never indexes the buffer.
    if (lastIndex < 0 || lastIndex <= numMarks - slots || lastIndex >= numMarks) lastIndex = -1;
    // With 1024 slots, section 2000 goes into slot 976 and overwrites section 976, so the oldest
    // section it may join is 977.
    markSection& c = skidmarks[size_t(numMarks % slots)];
    c.pos = pos + normal * groundOffset;
    c.normal = normal;
    c.intensity = intensity;
    c.lastIndex = lastIndex;
    if (lastIndex != -1) {
        markSection& l = skidmarks[size_t(lastIndex % slots)];
        // The cross product of travel direction and ground normal points sideways across the mark,
        // so the strip lies flat on the surface.
        Vec3 side = glm::cross(c.pos - l.pos, normal);
        float len = glm::length(side);
        // A wheel that has not moved since the last step has no direction of its own yet.
        Vec3 x = len > 1e-9f ? side / len : Vec3(0, 0, 0);
        // Half the width to each side of the centre: 0.1375 for a width of 0.275.
        c.posl = c.pos + x * markWidth * 0.5f;
        c.posr = c.pos - x * markWidth * 0.5f;
        c.tangent = Vec4(x, 1.0f);
        // The first section of a mark had no direction when it was stored, so it takes over the
        // edges and tangent of the second.
        if (l.lastIndex == -1) {
            l.tangent = c.tangent;
            l.posl = c.posl;
            l.posr = c.posr;
        }
    } else {
        // Placeholder edges: a first section draws no quad itself, and its successor fills them
        // in.
        c.posl = c.posr = Vec3(0, 0, 0);
        c.tangent = Vec4(0, 0, 0, 0);
    }
    updated = true;
    // The number keeps growing and is reduced to a slot only when the buffer is accessed, which is
    // how an overwritten section can be recognised.
    return numMarks++;
}

// A section draws a quad back to its predecessor while that one is still in the buffer. The
// oldest section still held is number numMarks - maxMarks, so that one counts as present too.
bool Skidmarks::MakesQuad(const markSection& s) const {
    return s.lastIndex != -1 && s.lastIndex >= numMarks - int(skidmarks.size());
}

int Skidmarks::QuadCount() const {
    int q = 0;
    // Slots not yet written must stay out: their default lastIndex of 0 would pass for a link to
    // section 0.
    const int n = std::min(numMarks, int(skidmarks.size()));
    for (int i = 0; i < n; ++i)
        if (MakesQuad(skidmarks[size_t(i)])) ++q;
    return q;
}

void Skidmarks::RebuildMesh() {
    MeshFilter* mf = GetComponent<MeshFilter>();
    if (!mf) return;
    MeshPtr mesh = mf->sharedMesh;
    if (!mesh) {
        mesh = Mesh::Create("Skidmarks");
        mf->SetMesh(mesh);
    }
    mesh->Clear();
    const int slots = int(skidmarks.size());
    // The arrays are sized from this count and filled under the same MakesQuad test below; if the
    // two differed, the writes would run past the end or leave empty quads.
    const size_t q = size_t(QuadCount());
    std::vector<Vec3> vertices(q * 4), normals(q * 4);
    std::vector<Vec4> tangents(q * 4);
    std::vector<Color> colors(q * 4);
    std::vector<Vec2> uvs(q * 4);
    std::vector<int> triangles(q * 6);
    size_t k = 0;
    const int n = std::min(numMarks, slots);
    for (int i = 0; i < n; ++i) {
        const markSection& c = skidmarks[size_t(i)];
        if (!MakesQuad(c)) continue;
        const markSection& l = skidmarks[size_t(c.lastIndex % slots)];
        const size_t v = k * 4;
        // Vertex order within a quad is previous left, previous right, current left, current
        // right; the triangle indices rely on it.
        vertices[v] = l.posl, vertices[v + 1] = l.posr, vertices[v + 2] = c.posl, vertices[v + 3] = c.posr;
        normals[v] = l.normal, normals[v + 1] = l.normal, normals[v + 2] = c.normal, normals[v + 3] = c.normal;
        tangents[v] = l.tangent, tangents[v + 1] = l.tangent, tangents[v + 2] = c.tangent, tangents[v + 3] = c.tangent;
        // The strength of the mark travels in the vertex alpha, so it blends between neighbouring
        // sections.
        colors[v] = Color(0, 0, 0, l.intensity), colors[v + 1] = Color(0, 0, 0, l.intensity);
        colors[v + 2] = Color(0, 0, 0, c.intensity), colors[v + 3] = Color(0, 0, 0, c.intensity);
        uvs[v] = {0, 0}, uvs[v + 1] = {1, 0}, uvs[v + 2] = {0, 1}, uvs[v + 3] = {1, 1};
        const int b = int(v);
        int* t = &triangles[k * 6];
        // Both triangles share the edge between vertices 1 and 2 and wind the same way, so they
        // face the same side.
        t[0] = b, t[1] = b + 2, t[2] = b + 1;
        t[3] = b + 2, t[4] = b + 3, t[5] = b + 1;
        ++k;
    }
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetTangents(std::move(tangents));
    mesh->SetTriangles(std::move(triangles));
    mesh->SetColors(std::move(colors));
    mesh->SetUV(std::move(uvs));
}

void Skidmarks::LateUpdate() {
    // Runs once, on the first LateUpdate; wheel colliders added afterwards are not picked up here.
    if (!skidmake) {
        for (WheelCollider* w : FindObjectsOfType<WheelCollider>())
            if (!w->GetComponent<WheelSkidmarks>()) w->gameObject().AddComponent<WheelSkidmarks>();
        skidmake = true;
    }
    if (updated) {
        // However many sections the wheels added since the last frame, the mesh is rebuilt once.
        updated = false;
        RebuildMesh();
    }
}

// ---- one wheel ----

void WheelSkidmarks::Start() {
    skidCaller.Reset(&transform().root().gameObject());
    wheel_col.Reset(GetComponent<WheelCollider>());
    skidmarks.Reset(FindObjectOfType<Skidmarks>());
    if (!skidmarks) LogWarning("No skidmarks object found. Skidmarks will not be drawn");
}

void WheelSkidmarks::FixedUpdate() {
    Skidmarks* marks = skidmarks.get();
    WheelCollider* wheel = wheel_col.get();
    if (!marks || !wheel) return;
    WheelHit hit;
    const bool grounded = wheel->GetGroundHit(hit);
    const float slip = grounded ? std::fabs(hit.sidewaysSlip) : 0.0f;
    // A wheel in the air counts as slip 0. Dropping the number here makes the next slide a
    // separate mark instead of a strip across the gap.
    if (slip <= startSlipValue) {
        lastSkidmark = -1;
        return;
    }
    Vec3 velocity(0, 0, 0);
    if (GameObject* car = skidCaller.get())
        if (Rigidbody* rb = car->GetComponent<Rigidbody>()) velocity = rb->velocity();
    // Places the mark ahead by two steps of the car's motion: at 20 units per second and a step of
    // 0.02 that is 0.8 units.
    const Vec3 point = hit.point + 2.0f * velocity * Time::deltaTime();
    // Marks begin just above intensity 0.2 at the default threshold and reach full strength at
    // slip 2.
    lastSkidmark = marks->AddSkidMark(point, hit.normal, slip * 0.5f, lastSkidmark);
}

}  // namespace game
