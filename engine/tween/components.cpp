/*
 * Moves a factor between 0 and 1 over time, bends it with an ease curve and lets each concrete
 * tween write the result to its transform. Enabling a tween registers it with the TweenService and
 * disabling unregisters it; Tick then carries it through delay, motion and end style. Animator
 * builds on this: a named trigger plays the clips bound to it, and triggers set while it is
 * inactive wait for OnEnable.
 */
#include <algorithm>
#include <cmath>

#include "engine/tween/tween.h"

namespace engine {

namespace {
Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }  // unclamped: eases overshoot
}  // namespace

// ---- TweenBase ----

void TweenBase::OnEnable() {
    // Enabling arms the delay again but keeps factor_, so the tween goes on from where it stood.
    waiting_ = true;
    delayArmed_ = false;
    if (auto* s = FindService<TweenService>())
        s->Register(*this);
    else
        LogMissingService("TweenService", TypeName());
}

void TweenBase::OnDisable() {
    if (auto* s = FindService<TweenService>()) s->Unregister(*this);
}

// Only the direction changes: a tween turned round at 0.3 runs back from 0.3. One that is already
// enabled does not wait out its delay again.
void TweenBase::Play(bool forward) {
    forward_ = forward;
    if (!enabled()) SetEnabled(true);
}

void TweenBase::ResetToBeginning() {
    waiting_ = true;
    delayArmed_ = false;
    // The start depends on the direction, so Play must come before this call. Applying it at once
    // shows the start value during the delay.
    factor_ = forward_ ? 0.0f : 1.0f;
    Apply(EvaluateEase(ease, factor_));
}

void TweenBase::Sample(float factor) {
    factor_ = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
    Apply(EvaluateEase(ease, factor_));
}

void TweenBase::Tick(float dt) {
    // Written as a negation so that NaN becomes 0 along with negative steps.
    if (!(dt >= 0)) dt = 0;
    if (waiting_) {
        if (!delayArmed_) {
            delayLeft_ = std::isfinite(delay) ? std::max(delay, 0.0f) : 0.0f;
            delayArmed_ = true;
        }
        // With a delay of 0.5 and steps of 0.2, the third step leaves -0.1, and that 0.1 already
        // goes into the motion.
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        dt = -delayLeft_;  // the part of the frame after the delay ran out
        delayLeft_ = 0;
        waiting_ = false;
    }
    const float end = forward_ ? 1.0f : 0.0f;
    const float before = factor_;
    if (duration <= 0) {
        // Nothing to interpolate: stand at the end of the current direction.
        factor_ = end;
    } else {
        factor_ += (forward_ ? dt : -dt) / duration;
    }

    switch (style) {
        case TweenStyle::Once: {
            const bool reached = forward_ ? factor_ >= 1.0f : factor_ <= 0.0f;
            if (!reached) break;
            factor_ = end;
            Apply(EvaluateEase(ease, factor_));
            // The final value is applied and the tween disabled before onFinished runs, so a
            // listener can call Play again without being switched off afterwards.
            SetEnabled(false);
            // A tween asked to go where it already stands does not report arriving again.
            if (before != end) Engine::Current().Guard(*this, "onFinished", [&] { onFinished.Invoke(); });
            return;
        }
        case TweenStyle::Loop:
            // Keeps the fraction in either direction: 1.25 becomes 0.25, and -0.25 becomes 0.75.
            if (duration > 0) factor_ -= std::floor(factor_);
            break;
        case TweenStyle::PingPong:
            // A long step may cross several ends: 2.3 folds to -0.3, then to 0.3 running forward.
            if (duration > 0) {
                // Fold the factor back into 0..1, turning at each end.
                while (factor_ > 1.0f || factor_ < 0.0f) {
                    if (factor_ > 1.0f) {
                        factor_ = 2.0f - factor_;
                        forward_ = false;
                    } else {
                        factor_ = -factor_;
                        forward_ = true;
                    }
                }
            }
            break;
    }
    Apply(EvaluateEase(ease, factor_));
}

// ---- concrete tweens ----

void TweenPosition::Apply(float t) {
    Vec3 v = Mix(from, to, t);
    if (worldSpace)
        transform().SetPosition(v);
    else
        transform().SetLocalPosition(v);
}
void TweenPosition::SetStartToCurrentValue() { from = worldSpace ? transform().position() : transform().localPosition(); }
void TweenPosition::SetEndToCurrentValue() { to = worldSpace ? transform().position() : transform().localPosition(); }

// Each angle is mixed on its own, not along the shortest arc: from 350 to 10 passes through 180.
void TweenRotation::Apply(float t) { transform().SetLocalEulerAngles(Mix(from, to, t)); }
void TweenRotation::SetStartToCurrentValue() { from = transform().localEulerAngles(); }
void TweenRotation::SetEndToCurrentValue() { to = transform().localEulerAngles(); }

void TweenScale::Apply(float t) { transform().SetLocalScale(Mix(from, to, t)); }
void TweenScale::SetStartToCurrentValue() { from = transform().localScale(); }
void TweenScale::SetEndToCurrentValue() { to = transform().localScale(); }

// ---- Animator ----

void Animator::SetTrigger(const std::string& name) {
    if (isActiveAndEnabled()) {
        Fire(name);
        return;
    }
    // A name waits at most once, however often it is set while inactive.
    if (std::find(pending_.begin(), pending_.end(), name) == pending_.end()) pending_.push_back(name);
}

// Affects waiting triggers only; one that has fired keeps its tweens running.
void Animator::ResetTrigger(const std::string& name) { std::erase(pending_, name); }

int Animator::TriggerCount(std::string_view name) const {
    for (auto& [n, c] : counts_)
        if (n == name) return c;
    return 0;
}

void Animator::OnEnable() {
    // The list is emptied before firing, so a trigger queued by a handler cannot disturb the loop.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& name : waiting) Fire(name);
}

void Animator::Fire(const std::string& name) {
    for (auto& clip : clips) {
        if (clip.trigger != name) continue;
        TweenBase* t = clip.tween.get();
        if (!t) continue;
        t->Play(clip.forward);
        // Comes after Play because the reset picks its start from the direction Play has set.
        if (clip.restart) t->ResetToBeginning();
    }
    // Recorded even when no clip matches, and before onTrigger, so handlers see the new count.
    last_ = name;
    auto it = std::find_if(counts_.begin(), counts_.end(), [&](auto& p) { return p.first == name; });
    if (it == counts_.end())
        counts_.emplace_back(name, 1);
    else
        ++it->second;
    onTrigger.Invoke(name);
}

}  // namespace engine
