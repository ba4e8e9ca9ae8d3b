#include "game/driving/vehicle_damage.h"

#include <cmath>

#include "engine/render/components.h"

using namespace engine;

namespace game {

namespace {
// Turns direction `a` towards direction `b` by the fraction t of the angle between them
// (unit result; zero when `a` and `b` are both zero).
Vec3 SlerpDirection(const Vec3& a, const Vec3& b, float t) {
    t = Clamp01(t);
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-9f) return lb < 1e-9f || t == 0.0f ? Vec3(0, 0, 0) : b / lb;
    const Vec3 ua = a / la;
    if (lb < 1e-9f || t == 0.0f) return ua;
    const Vec3 ub = b / lb;
    const float c = Clamp(glm::dot(ua, ub), -1.0f, 1.0f);
    Vec3 perp = ub - ua * c;
    float lp = glm::length(perp);
    if (lp < 1e-6f) {
        if (c > 0) return ua;  // already the same direction
        perp = glm::cross(ua, std::fabs(ua.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
        lp = glm::length(perp);
    }
    perp /= lp;
    const float theta = std::acos(c) * t;
    return glm::normalize(ua * std::cos(theta) + perp * std::sin(theta));
}
}  // namespace

void VehicleDamage::Start() {
    meshfilters.clear();
    if (!optionalMeshList.empty()) {
        meshfilters = optionalMeshList;
    } else {
        for (MeshFilter* mf : gameObject().GetComponentsInChildren<MeshFilter>(true)) meshfilters.emplace_back(mf);
    }
    sqrDemRange = demolutionRange * demolutionRange;
}

void VehicleDamage::OnCollisionEnter(const Collision& collision) {
    Vec3 v = collision.relativeVelocity;
    v.y *= YforceDamp;
    if (collision.contacts.empty()) return;
    const ContactPoint& contact = collision.contacts[0];
    colPointToMe = transform().position() - contact.point;
    const float toMe = glm::length(colPointToMe);
    if (toMe <= 1.0f) {
        // Contacts this close to the origin never dent (and give no usable direction).
        colStrength = 0.0f;
        return;
    }
    colStrength = glm::length(v) * glm::dot(contact.normal, colPointToMe / toMe);
    // While the crash sound plays, further impacts neither sound nor dent.
    AudioSource* sound = crashSound.get();
    if (sound && sound->isPlaying()) return;
    if (sound) {
        sound->volume = Clamp01(colStrength / 200.0f);
        sound->Play();
    }
    OnMeshForce(contact.point, Clamp01(colStrength / maxCollisionStrength));
}

void VehicleDamage::OnMeshForce(const Vec3& originPos, float force) {
    force = Clamp01(force);
    if (force == 0.0f || sqrDemRange <= 0.0f) return;
    const Transform& car = transform();
    const Vec3 carPos = car.position();
    for (auto& ref : meshfilters) {
        MeshFilter* mf = ref.get();
        if (!mf || !mf->sharedMesh) continue;
        // The filter's own instance: a model shared with other cars is never dented.
        MeshPtr mesh = mf->mesh();
        // Vertices go through the filter's own transform both ways, so a body part that is
        // turned or scaled within the car dents where it was hit.
        const Transform& part = mf->transform();
        const Mat4 toWorld = part.LocalToWorldMatrix();
        const Mat4 toLocal = part.WorldToLocalMatrix();
        std::vector<Vec3>& verts = mesh->EditVertices();
        bool moved = false;
        for (Vec3& vert : verts) {
            const Vec3 w = Vec3(toWorld * Vec4(vert, 1.0f));
            const Vec3 a = w - originPos;
            const float sq = glm::dot(a, a);
            if (sq >= sqrDemRange) continue;
            const Vec3 b(carPos.x - w.x, 0.0f, carPos.z - w.z);
            const float t = Clamp01(sq / sqrDemRange);
            const float move = maxMoveDelta * force * (1.0f - t);
            Vec3 dir = SlerpDirection(a, b, impactDirManipulator);
            vert += Vec3(toLocal * Vec4(dir * move, 0.0f));
            moved = true;
        }
        if (moved) {
            mesh->RecalculateNormals();
            mesh->RecalculateBounds();
        }
    }
}

void VehicleDamage::RemapRefs(const CloneMap& map) {
    for (auto& m : optionalMeshList) map.Remap(m);
    for (auto& m : meshfilters) map.Remap(m);
    map.Remap(crashSound);
}

}  // namespace game
