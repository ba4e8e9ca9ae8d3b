#include "game/menu/tween_ui.h"

namespace game {

using engine::Tweener::Move;
using engine::Tweener::Rotate;
using engine::Tweener::Scale;

void TweenUI::OnEnable() {
    // A panel shown again replays its entrance; the previous run must not fight the new one.
    tween_.Cancel();
    auto& obj = gameObject();
    switch (ActionType) {
        case Type::Position:
            transform().SetPosition(StartPoint);
            tween_ = Move(obj, EndPoint, CompleteTime);
            break;
        case Type::Scale:
            transform().SetLocalScale(StartPoint);
            tween_ = Scale(obj, EndPoint, CompleteTime);
            break;
        case Type::Rotation:
            transform().SetLocalEulerAngles(StartPoint);
            // Angles as given, so 0 to 360 turns a full circle.
            tween_ = Rotate(obj, EndPoint, CompleteTime).SetFrom(StartPoint);
            break;
        default:
            return;
    }
    tween_.SetDelay(WaitTime).SetEase(TweenType);
    if (TweenType == engine::Ease::PingPong || ActionType != Type::Position) return;
    engine::Ref<TweenUI> self(this);
    tween_.SetOnStart([self] {
        if (self && self->ActionCall) self->ActionCall->SendMessage("TweenStart");
    });
}

}  // namespace game
