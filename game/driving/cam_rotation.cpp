/*
 * Swings the object around its centre each frame, then pulls it along the line from the centre
 * towards the wanted radius. Start places it on the circle at once, while Update corrects the
 * distance gradually.
 */
#include "game/driving/cam_rotation.h"

using namespace engine;

namespace game {

Vec3 CamRotation::OnCircle(const Vec3& c) const {
    Vec3 d = transform().position() - c;
    float len = glm::length(d);
    // Sitting on the centre gives no direction: start the orbit straight behind it.
    Vec3 dir = len > 1e-6f ? d / len : Vec3(0, 0, -1);
    return c + dir * radius;
}

void CamRotation::Start() {
    cube = center;
    if (!center) return;
    transform().SetPosition(OnCircle(center->transform.position()));
}

void CamRotation::Update() {
    if (!center) return;
    const float dt = Time::deltaTime();
    const Vec3 c = center->transform.position();
    transform().RotateAround(c, axis, rotationSpeed * dt);
    // Measured after the rotation, so the correction changes the distance and keeps the new angle.
    desiredPosition = OnCircle(c);
    transform().SetPosition(MoveTowards(transform().position(), desiredPosition, radiusSpeed * dt));
}

void CamRotation::RemapRefs(const CloneMap& map) {
    map.Remap(cube);
    map.Remap(center);
}

}  // namespace game
