#pragma once
// Courtesy of the yard's traffic: the zone in front of a traffic car stops it (with a honk) while
// the player's car or another traffic car is in it, and lets it drive on 2 s after each exit.
#include "engine/core/object.h"
#include "engine/motion/path_mover.h"

namespace game {

class SoundController;

class TrafficController final : public engine::Component {
    WW_COMPONENT(TrafficController)
public:
    engine::Ref<engine::PathMover> ho_move;  // on the parent vehicle
    engine::Ref<SoundController> soundController;

    static constexpr float kResumeDelay = 2.0f;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    // Scheduled after each exit; earlier schedules are never cancelled.
    void ResumeMover();
    WW_METHODS(WW_METHOD(TrafficController, ResumeMover))
    void RemapRefs(const engine::CloneMap& map) override { map.Remap(ho_move); }

private:
    static bool Reacts(const engine::Collider& other);
};

}  // namespace game
