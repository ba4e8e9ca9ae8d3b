#include "game/driving/character_rotation.h"

#include "engine/input/input.h"

using namespace engine;

namespace game {

void CharacterRotation::Update() {
    const float dt = Time::deltaTime();
    if (Input::touchCount() > 0) {
        // A resting finger holds the car still: no swipe and no idle spin.
        const Touch t = Input::GetTouch(0);
        if (t.phase == TouchPhase::Moved)
            transform().Rotate({0, dt * t.deltaPosition.x * speed * -0.8f, 0}, Space::Self);
        return;
    }
    transform().Rotate({0, speed * -0.1f * dt, 0}, Space::Self);
}

}  // namespace game
