/*
 * Does the camera maths and the copy-on-demand handling of meshes and materials. The camera
 * functions share one convention: the transform's position and rotation place the eye, +Z is
 * forward, and the field of view is held between 1 and 179 degrees. A mesh or material slot is an
 * object's own when the shared pointer equals its own_ counterpart; the getters clone on a
 * mismatch, and the setters that hand over ownership store the same pointer on both sides.
 */
#include "engine/render/components.h"

#include <cmath>

namespace engine {

// ---- Camera ----

Camera* Camera::main() {
    if (!Engine::HasCurrent()) return nullptr;
    // On equal depth the camera found first stays, as only a strictly greater depth replaces it.
    Camera* best = nullptr;
    for (Camera* c : Engine::Current().FindObjectsOfType<Camera>())
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

Mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    // Leaves out the object's scale, which would otherwise stretch the view. The flip below acts
    // last: a point 5 ahead has local z 5 and ends at -5.
    Mat4 world = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
    float fov = Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad;
    float n = std::max(1e-4f, nearClipPlane);
    // Far must stay beyond near, because the projection divides by their difference.
    float f = std::max(n * 1.001f, farClipPlane);
    return glm::perspective(fov, aspect > 0 ? aspect : 1.0f, n, f);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world, Vec2 screen) const {
    const Transform& t = transform();
    Vec3 local = glm::inverse(t.rotation()) * (world - t.position());  // x right, y up, z forward
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    float tanHalf = std::tan(Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
    float z = local.z;
    // Avoids dividing by zero level with the camera. Behind it z is negative, which mirrors x and
    // y, so callers must check z.
    float w = std::fabs(z) > 1e-6f ? z : 1e-6f;
    // With a 90 degree view of 800x600, local (0, 5, 10) gives ny 0.5 and lands at (400, 150).
    float nx = local.x / (w * tanHalf * aspect);
    float ny = local.y / (w * tanHalf);
    return {(nx * 0.5f + 0.5f) * screen.x, (0.5f - ny * 0.5f) * screen.y, z};
}

Ray Camera::ScreenPointToRay(Vec2 point, Vec2 screen) const {
    float aspect = screen.y > 0 ? screen.x / screen.y : 1.0f;
    float tanHalf = std::tan(Clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
    float nx = screen.x > 0 ? point.x / screen.x * 2.0f - 1.0f : 0.0f;
    float ny = screen.y > 0 ? 1.0f - point.y / screen.y * 2.0f : 0.0f;
    // Undoes the mapping of WorldToScreenPoint for a point one unit ahead.
    Vec3 dir(nx * tanHalf * aspect, ny * tanHalf, 1.0f);
    const Transform& t = transform();
    Ray r;
    r.direction = glm::normalize(t.rotation() * dir);
    r.origin = t.position() + r.direction * nearClipPlane;
    return r;
}

// ---- RenderSettings ----

void RenderSettings::Reset() {
    // Repeats the initial values in the header; change both together.
    ambientSky = {0.55f, 0.6f, 0.7f, 1};
    ambientGround = {0.3f, 0.28f, 0.25f, 1};
    ambientIntensity = 0.8f;
    fog = false;
    fogColor = {0.7f, 0.78f, 0.86f, 1};
    fogStartDistance = 60.0f;
    fogEndDistance = 300.0f;
    shadowDistance = 60.0f;
    shadowStrength = 0.7f;
    skybox.reset();
}

// ---- MeshFilter ----

MeshPtr MeshFilter::mesh() {
    if (!sharedMesh) {
        own_ = Mesh::Create(gameObject().name);
        sharedMesh = own_;
    } else if (sharedMesh != own_) {
        // Also reached when sharedMesh was reassigned after an earlier copy; that copy is then
        // dropped for a clone of the new mesh.
        own_ = sharedMesh->Clone();
        own_->name = sharedMesh->name + " (Instance)";
        sharedMesh = own_;
    }
    return own_;
}

void MeshFilter::SetMesh(MeshPtr m) {
    sharedMesh = m;
    own_ = std::move(m);
}

// ---- MeshRenderer ----

void MeshRenderer::SetSharedMaterial(MaterialPtr m) {
    // own_ is left alone, so material() will clone a newly shared material.
    if (sharedMaterials.empty()) sharedMaterials.resize(1);
    sharedMaterials[0] = std::move(m);
}

MaterialPtr MeshRenderer::material() {
    if (sharedMaterials.empty()) sharedMaterials.resize(1);
    if (own_.size() < sharedMaterials.size()) own_.resize(sharedMaterials.size());
    MaterialPtr& shared = sharedMaterials[0];
    if (!shared) {
        shared = Material::Create(gameObject().name);
        own_[0] = shared;
    } else if (own_[0] != shared) {
        own_[0] = shared->Clone();
        own_[0]->name = shared->name + " (Instance)";
        shared = own_[0];
    }
    return shared;
}

void MeshRenderer::SetMaterial(MaterialPtr m) {
    SetSharedMaterial(m);
    if (own_.size() < sharedMaterials.size()) own_.resize(sharedMaterials.size());
    own_[0] = std::move(m);
}

std::vector<MaterialPtr> MeshRenderer::materials() {
    if (own_.size() < sharedMaterials.size()) own_.resize(sharedMaterials.size());
    for (size_t i = 0; i < sharedMaterials.size(); ++i) {
        MaterialPtr& shared = sharedMaterials[i];
        if (!shared) shared = Material::Create(gameObject().name);
        if (own_[i] != shared) {
            own_[i] = shared->Clone();
            own_[i]->name = shared->name + " (Instance)";
            shared = own_[i];
        }
    }
    // The list is a copy: editing a material reaches this renderer, replacing an element does not.
    return sharedMaterials;
}

void MeshRenderer::SetMaterials(std::vector<MaterialPtr> m) {
    sharedMaterials = m;
    own_ = std::move(m);
}

Bounds MeshRenderer::bounds() const {
    auto* f = GetComponent<MeshFilter>();
    Mat4 world = transform().LocalToWorldMatrix();
    // Reads sharedMesh rather than mesh(), so asking for bounds never makes a copy.
    if (!f || !f->sharedMesh) return Bounds(Vec3(world[3]), Vec3(0));
    return f->sharedMesh->bounds().Transformed(world);
}

}  // namespace engine
