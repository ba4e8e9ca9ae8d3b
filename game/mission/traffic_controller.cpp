/*
 * Sits on a child of the traffic vehicle and works the path mover on its parent: a reacting
 * collider entering pauses it at once, and one leaving schedules the resume. Start must find the
 * mover first; without it the contacts still log and honk but move nothing.
 */
#include "game/mission/traffic_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/path_mover.h"
#include "engine/physics/physics.h"
#include "game/core/sound_controller.h"

using namespace engine;

namespace game {

void TrafficController::Start() {
    soundController = FindObjectOfType<SoundController>();
    Transform* parent = transform().parent();
    ho_move = parent ? parent->gameObject().GetComponent<PathMover>() : nullptr;
    if (!ho_move) LogWarning("TrafficController on {}: the parent vehicle has no path mover", gameObject().name);
}

// Goes by tag alone, so other colliders in the zone neither stop the vehicle nor schedule a
// resume.
bool TrafficController::Reacts(const Collider& other) {
    const GameObject& obj = other.gameObject();
    return obj.CompareTag("Player") || obj.CompareTag("TrafficVehicle");
}

void TrafficController::OnTriggerEnter(Collider& other) {
    if (Reacts(other)) {
        LogInfo(" Traffic enter Collider with  Player");
        // A scene without the sound controller still stops its traffic.
        if (SoundController* sc = soundController.get()) sc->TrafficSound();
        if (PathMover* mover = ho_move.get()) mover->Pause();
    }
    LogInfo(" Traffic enter Collider with ....");
}

void TrafficController::OnTriggerExit(Collider& other) {
    if (!Reacts(other)) return;
    LogInfo(" Traffic exit collision with Player");
    // The text must match the method name registered in WW_METHODS.
    Invoke("ResumeMover", kResumeDelay);
}

void TrafficController::ResumeMover() {
    if (PathMover* mover = ho_move.get()) mover->Resume();
}

}  // namespace game
