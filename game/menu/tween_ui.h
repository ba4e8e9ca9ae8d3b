#pragma once
// Brings the interface object it sits on into place every time it becomes active: snaps it to
// StartPoint and tweens it to EndPoint, in position, scale or rotation.
#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace game {

class TweenUI final : public engine::Component {
    WW_COMPONENT(TweenUI)
public:
    enum class Type : int { Position = 0, Scale = 1, Rotation = 2 };

    engine::Vec3 StartPoint{0, 0, 0};
    engine::Vec3 EndPoint{0, 0, 0};
    float WaitTime = 0.0f;
    float CompleteTime = 0.35f;
    Type ActionType = Type::Position;
    engine::Ease TweenType = engine::Ease::Linear;  // PingPong loops back and forth forever
    engine::Ref<engine::GameObject> ActionCall;      // told "TweenStart" when a move begins

    void OnEnable() override;
    void RemapRefs(const engine::CloneMap& map) override { map.Remap(ActionCall); }

private:
    engine::TweenHandle tween_;
};

}  // namespace game
