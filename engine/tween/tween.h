#pragma once
// Tweens: components that play a from/to animation on their object (doors, lifts, sliding
// panels, turning showroom cars), a service of one-off value tweens started from code, and a
// small animator that plays tween components on named triggers.
// Everything ticks after Update, invokes and coroutines, in scaled time unless told otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/event.h"

namespace engine {

// Ease curves. PingPong eases linearly; handed to a value tween's SetEase it also selects an
// endless back-and-forth loop.
enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
    PingPong,
};
// The eased value of t in 0..1 (t is clamped); 0 maps to 0 and 1 to 1.
float EvaluateEase(Ease ease, float t);

// ---- tween components ----

enum class TweenStyle { Once, Loop, PingPong };

// Plays from `from` to `to` over `duration` seconds after `delay`. Enabling the component plays
// it onward from where it stands in its current direction (a fresh tween from the start);
// PlayForward / PlayReverse set the direction and enable it, without restarting, so calling them
// every frame is harmless. A Once tween that reaches its end stops there, switches itself off
// and fires onFinished. Switching it off freezes it where it is.
class TweenBase : public Component {
public:
    float duration = 1.0f;
    float delay = 0.0f;  // waited again each time the tween is switched on
    TweenStyle style = TweenStyle::Once;
    Ease ease = Ease::Linear;
    bool ignoreTimeScale = false;  // run in real time (menus that animate while the game is paused)
    Event<> onFinished;

    float tweenFactor() const { return factor_; }  // 0 = from, 1 = to
    bool isForward() const { return forward_; }

    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    void Play(bool forward);
    void Toggle() { Play(!forward_); }
    // Back to the start of the current direction (from for forward, to for reverse), applied now;
    // the delay is waited again.
    void ResetToBeginning();
    // Applies the value at `factor` (0..1) now and moves the tween there.
    void Sample(float factor);
    // Advances by dt seconds; the tween service calls it.
    void Tick(float dt);

    virtual void SetStartToCurrentValue() = 0;
    virtual void SetEndToCurrentValue() = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    virtual void Apply(float easedFactor) = 0;

private:
    float factor_ = 0.0f;
    bool forward_ = true;
    bool waiting_ = true;       // waiting out the delay
    bool delayArmed_ = false;   // the delay is read at the first tick, after the scene set it
    float delayLeft_ = 0.0f;
};

// Local position (for interface objects, the anchored position), or world position.
class TweenPosition final : public TweenBase {
    WW_COMPONENT(TweenPosition)
public:
    Vec3 from{0, 0, 0};
    Vec3 to{0, 0, 0};
    bool worldSpace = false;
    void SetStartToCurrentValue() override;
    void SetEndToCurrentValue() override;

protected:
    void Apply(float t) override;
};

// Local Euler angles in degrees, interpolated as given: 0 to 360 turns a full circle.
class TweenRotation final : public TweenBase {
    WW_COMPONENT(TweenRotation)
public:
    Vec3 from{0, 0, 0};
    Vec3 to{0, 0, 0};
    void SetStartToCurrentValue() override;
    void SetEndToCurrentValue() override;

protected:
    void Apply(float t) override;
};

class TweenScale final : public TweenBase {
    WW_COMPONENT(TweenScale)
public:
    Vec3 from{1, 1, 1};
    Vec3 to{1, 1, 1};
    void SetStartToCurrentValue() override;
    void SetEndToCurrentValue() override;

protected:
    void Apply(float t) override;
};

// Plays tween components of its tree on named triggers ("In", "Out"). A trigger fired while the
// animator is inactive waits and plays when it becomes active.
class Animator final : public Component {
    WW_COMPONENT(Animator)
public:
    struct Clip {
        std::string trigger;
        Ref<TweenBase> tween;
        bool forward = true;  // play forward or in reverse
        bool restart = true;  // start from the beginning of that direction
    };
    std::vector<Clip> clips;
    Event<const std::string&> onTrigger;  // after the trigger's clips started

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    int TriggerCount(std::string_view name) const;  // how often it fired (tests, diagnostics)
    const std::string& lastTrigger() const { return last_; }

    void OnEnable() override;
    void RemapRefs(const CloneMap& map) override {
        for (auto& c : clips) map.Remap(c.tween);
    }

private:
    void Fire(const std::string& name);
    std::vector<std::string> pending_;
    std::vector<std::pair<std::string, int>> counts_;
    std::string last_;
};

// ---- value tweens started from code ----

namespace detail {
struct TweenJob;
}

// Handle on a running value tween; every setter returns the handle for chaining. A handle whose
// tween has ended (finished, cancelled, target destroyed) ignores every call.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<detail::TweenJob> job) : job_(std::move(job)) {}

    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetEase(Ease ease);                // Ease::PingPong also loops back and forth forever
    TweenHandle& SetLoopPingPong(int legs = -1);    // -1: forever; else that many legs (there and back = 2)
    TweenHandle& SetLoopClamp(int loops = -1);      // restart from the start; -1 forever
    TweenHandle& SetIgnoreTimeScale(bool on = true);
    TweenHandle& SetFrom(const Vec3& from);         // instead of the value when the tween starts
    TweenHandle& SetOnStart(std::function<void()> f);     // once, when the delay is over
    TweenHandle& SetOnComplete(std::function<void()> f);  // once, at the end (never for endless loops)
    TweenHandle& SetOnUpdate(std::function<void(float)> f);  // the eased factor, every tick

    void Cancel();        // ends it where it is, no callbacks
    bool active() const;  // still running (or waiting out its delay)
    uint64_t id() const;

private:
    std::weak_ptr<detail::TweenJob> job_;
};

// What a value tween drives.
enum class TweenProperty { Position, LocalPosition, LocalScale, LocalRotation, Value };

// Value tweens on objects:
//   Tweener::Move(*panel, {0, 0, 0}, 0.35f).SetDelay(1).SetEase(Ease::OutBack).SetOnStart(cb);
// The start value is read when the delay is over (or given by SetFrom). Tweens keep running while
// their object is inactive; a destroyed object's tweens end silently. Several tweens may drive the
// same object; Cancel(obj) ends them all.
namespace Tweener {
TweenHandle Move(GameObject& obj, const Vec3& to, float time);       // world position
TweenHandle MoveLocal(GameObject& obj, const Vec3& to, float time);  // local position
TweenHandle Scale(GameObject& obj, const Vec3& to, float time);      // local scale
// Local Euler angles in degrees. From the current rotation it takes the shorter way round on each
// axis; with SetFrom the angles are interpolated as given.
TweenHandle Rotate(GameObject& obj, const Vec3& toEuler, float time);
// A number from `from` to `to` handed to `onValue` every tick; ends with `owner`.
TweenHandle Value(GameObject& owner, float from, float to, float time, std::function<void(float)> onValue);

int Cancel(GameObject& obj);  // ends every tween of the object without callbacks; how many
bool IsTweening(const GameObject& obj);
size_t Count();  // running value tweens of the current engine
}  // namespace Tweener

// The service behind the value tweens and the tween components; joins the frame at OnAnimate.
class TweenService final : public EngineService {
public:
    explicit TweenService(Engine& engine);
    ~TweenService() override;
    TweenHandle Start(GameObject& obj, TweenProperty property, const Vec3& to, float time,
                      std::function<void(float)> onValue = {}, float fromValue = 0.0f);
    int Cancel(const GameObject& obj);
    bool IsTweening(const GameObject& obj) const;
    size_t count() const;

    // Tween components register while they are switched on.
    void Register(TweenBase& tween);
    void Unregister(TweenBase& tween);

    void OnAnimate(float dt) override;
    void OnObjectDestroyed(GameObject& obj) override;

private:
    void TickJob(detail::TweenJob& job, float dt);
    Engine& engine_;
    std::vector<std::shared_ptr<detail::TweenJob>> jobs_;
    std::vector<Ref<TweenBase>> components_;
    uint64_t nextId_ = 1;
    bool ticking_ = false;
};

}  // namespace engine
