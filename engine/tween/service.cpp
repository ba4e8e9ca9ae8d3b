/*
 * Runs value tweens as jobs that the service owns and that handles reach through weak pointers.
 * Start queues a job, the setters adjust it, and OnAnimate advances the registered tween
 * components first and the jobs after them. TickJob takes a job through its delay, start, legs and
 * end, writing the eased value to the object or to a callback. Ending a job just sets its done
 * flag. The lists shrink when no tick is walking them, so callbacks may start, cancel or
 * unregister freely. The facade functions forward to the service they look up on each call.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace engine {

namespace detail {
struct TweenJob {
    enum class Loop { None, PingPong, Clamp };
    uint64_t id = 0;
    Ref<GameObject> target;
    TweenProperty property = TweenProperty::Position;
    Vec3 from{0, 0, 0}, to{0, 0, 0};
    // When false, the start value is read from the object once the delay is over. When true,
    // `from` is used as given and a rotation keeps its raw angles.
    bool hasFrom = false;
    float time = 0;
    float delay = 0;
    Ease ease = Ease::Linear;
    Loop loop = Loop::None;
    int loopsLeft = -1;  // legs (ping-pong) or rounds (clamp) still to run; -1 forever
    bool ignoreTimeScale = false;
    bool started = false;
    // Set once and never cleared. A done job is skipped by ticks, counts and most setters until it
    // is erased.
    bool done = false;
    bool forward = true;
    // Seconds into the current leg rather than since the start: each turn takes one `time` off.
    float elapsed = 0;
    std::function<void()> onStart, onComplete;
    std::function<void(float)> onUpdate, onValue;
};
}  // namespace detail

using detail::TweenJob;

namespace {
// t is not clamped, so a curve that overshoots 0..1 carries the value past its endpoints.
Vec3 Mix(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// A callback that throws is logged and the tween goes on.
template <class F>
void Safely(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        LogError("tween {} failed: {}", what, e.what());
    } catch (...) {
        LogError("tween {} failed with an unknown error", what);
    }
}

Vec3 ReadProperty(const GameObject& obj, TweenProperty p) {
    switch (p) {
        case TweenProperty::Position: return obj.transform.position();
        case TweenProperty::LocalPosition: return obj.transform.localPosition();
        case TweenProperty::LocalScale: return obj.transform.localScale();
        case TweenProperty::LocalRotation: return obj.transform.localEulerAngles();
        case TweenProperty::Value: return {0, 0, 0};
    }
    return {0, 0, 0};
}
}  // namespace

// ---- handle ----

TweenHandle& TweenHandle::SetDelay(float seconds) {
    // The delay can change only before the tween starts, since TickJob counts it down in place.
    // Negative or non-finite seconds mean no delay.
    if (auto j = job_.lock(); j && !j->done && !j->started) j->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    return *this;
}
TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (auto j = job_.lock(); j && !j->done) {
        j->ease = ease;
        // This overwrites any leg count, so call SetLoopPingPong after it to limit the legs. Other
        // eases leave the loop mode alone.
        if (ease == Ease::PingPong) {
            j->loop = TweenJob::Loop::PingPong;
            j->loopsLeft = -1;
        }
    }
    return *this;
}
TweenHandle& TweenHandle::SetLoopPingPong(int legs) {
    if (auto j = job_.lock(); j && !j->done) {
        j->loop = TweenJob::Loop::PingPong;
        j->loopsLeft = legs <= 0 ? -1 : legs;
    }
    return *this;
}
TweenHandle& TweenHandle::SetLoopClamp(int loops) {
    if (auto j = job_.lock(); j && !j->done) {
        j->loop = TweenJob::Loop::Clamp;
        // Zero or less means endless. Between rounds the value jumps back to `from`; the direction
        // never flips.
        j->loopsLeft = loops <= 0 ? -1 : loops;
    }
    return *this;
}
TweenHandle& TweenHandle::SetIgnoreTimeScale(bool on) {
    if (auto j = job_.lock(); j && !j->done) j->ignoreTimeScale = on;
    return *this;
}
TweenHandle& TweenHandle::SetFrom(const Vec3& from) {
    if (auto j = job_.lock(); j && !j->done) {
        j->from = from;
        j->hasFrom = true;
    }
    return *this;
}
TweenHandle& TweenHandle::SetOnStart(std::function<void()> f) {
    if (auto j = job_.lock(); j && !j->done) j->onStart = std::move(f);
    return *this;
}
TweenHandle& TweenHandle::SetOnComplete(std::function<void()> f) {
    if (auto j = job_.lock(); j && !j->done) j->onComplete = std::move(f);
    return *this;
}
TweenHandle& TweenHandle::SetOnUpdate(std::function<void(float)> f) {
    if (auto j = job_.lock(); j && !j->done) j->onUpdate = std::move(f);
    return *this;
}
void TweenHandle::Cancel() {
    // Only the flag is set, so this is allowed from inside the job's own callbacks; the next
    // OnAnimate sweep drops the job.
    if (auto j = job_.lock()) j->done = true;
}
bool TweenHandle::active() const {
    auto j = job_.lock();
    return j && !j->done && j->target;
}
uint64_t TweenHandle::id() const {
    auto j = job_.lock();
    // Ids start at 1, so 0 means that the job no longer exists.
    return j ? j->id : 0;
}

// ---- service ----

TweenService::TweenService(Engine& engine) : engine_(engine) {}
TweenService::~TweenService() = default;

TweenHandle TweenService::Start(GameObject& obj, TweenProperty property, const Vec3& to, float time,
                                std::function<void(float)> onValue, float fromValue) {
    auto job = std::make_shared<TweenJob>();
    job->id = nextId_++;
    job->target.Reset(&obj);
    job->property = property;
    job->to = to;
    // A zero, negative or non-finite time gives a tween that lands on its end value at the first
    // tick after the delay.
    job->time = std::isfinite(time) ? std::max(0.0f, time) : 0.0f;
    job->onValue = std::move(onValue);
    // A number has no property on the object to read, so its start is fixed here; it travels in x
    // alone.
    if (property == TweenProperty::Value) {
        job->from = {fromValue, 0, 0};
        job->hasFrom = true;
    }
    jobs_.push_back(job);
    return TweenHandle(job);
}

int TweenService::Cancel(const GameObject& obj) {
    int n = 0;
    for (auto& j : jobs_)
        if (!j->done && j->target.get() == &obj) {
            j->done = true;
            ++n;
        }
    // Erasing during a tick would shift the entries under OnAnimate's index and skip a job, so
    // then the sweep at its end does it.
    if (!ticking_) std::erase_if(jobs_, [](auto& j) { return j->done; });
    return n;
}

bool TweenService::IsTweening(const GameObject& obj) const {
    return std::any_of(jobs_.begin(), jobs_.end(), [&](auto& j) { return !j->done && j->target.get() == &obj; });
}

size_t TweenService::count() const {
    return size_t(std::count_if(jobs_.begin(), jobs_.end(), [](auto& j) { return !j->done && j->target; }));
}

void TweenService::Register(TweenBase& tween) {
    for (auto& r : components_)
        if (r.get() == &tween) return;
    components_.emplace_back(&tween);
}

// The entry is emptied in place, so indexes stay valid if a component switches off during the
// tick; null entries are skipped and swept later.
void TweenService::Unregister(TweenBase& tween) {
    for (auto& r : components_)
        if (r.get() == &tween) r.Reset();
    if (!ticking_) std::erase_if(components_, [](auto& r) { return !r; });
}

void TweenService::OnObjectDestroyed(GameObject& obj) {
    for (auto& j : jobs_)
        if (j->target.get() == &obj) j->done = true;
}

void TweenService::OnAnimate(float dt) {
    ticking_ = true;
    const float real = engine_.unscaledDeltaTime();
    // Indexes, not iterators: callbacks may start new tweens or switch components on.
    for (size_t i = 0; i < components_.size(); ++i) {
        TweenBase* t = components_[i].get();
        if (!t || !t->isActiveAndEnabled()) continue;
        engine_.Guard(*t, "tween", [&] { t->Tick(t->ignoreTimeScale ? real : dt); });
    }
    // The size is read afresh each round, so a tween started by a component or an earlier job gets
    // its first tick in this same frame.
    for (size_t i = 0; i < jobs_.size(); ++i) {
        // A copy of the pointer, because a callback that starts a tween may reallocate jobs_ while
        // this job is still running.
        std::shared_ptr<TweenJob> job = jobs_[i];
        if (job->done) continue;
        TickJob(*job, job->ignoreTimeScale ? real : dt);
    }
    ticking_ = false;
    std::erase_if(components_, [](auto& r) { return !r; });
    std::erase_if(jobs_, [](auto& j) { return j->done; });
}

void TweenService::TickJob(TweenJob& job, float dt) {
    GameObject* obj = job.target.get();
    if (!obj) {
        job.done = true;  // the object went away: end without a word
        return;
    }
    // Written this way round so that NaN becomes 0 as well as negative steps.
    if (!(dt >= 0)) dt = 0;
    if (!job.started) {
        job.delay -= dt;
        if (job.delay > 0) return;
        // Time beyond the delay goes into the motion: with 0.1 s of delay left and a 0.25 s step,
        // the tween begins 0.15 s in.
        dt = -job.delay;
        job.delay = 0;
        job.started = true;
        if (!job.hasFrom) job.from = ReadProperty(*obj, job.property);
        // Moves the target to the nearest equivalent angle: from 350 to 10 becomes 350 to 370, a
        // 20 degree turn instead of 340 back.
        if (job.property == TweenProperty::LocalRotation && !job.hasFrom)
            for (int a = 0; a < 3; ++a) job.to[a] = job.from[a] + DeltaAngle(job.from[a], job.to[a]);
        if (job.onStart) Safely("start callback", job.onStart);
        // The start callback may have cancelled the tween or destroyed the object, so both are
        // checked again before anything is written.
        obj = job.target.get();
        if (job.done || !obj) {
            job.done = true;
            return;
        }
    }

    job.elapsed += dt;
    float p = job.time > 0 ? job.elapsed / job.time : 1.0f;
    // Keeps the loop below short after a long frame. With time 1 and elapsed 5.5, 1.5 remains: one
    // turn instead of five, ending in the same direction. Counted loops are left out because each
    // leg must lower loopsLeft.
    if (job.loop != TweenJob::Loop::None && job.loopsLeft < 0 && job.time > 0 && p >= 2.0f) {
        job.elapsed = std::fmod(job.elapsed, 2 * job.time);  // whole there-and-back cycles change nothing
        p = job.elapsed / job.time;
    }
    bool finished = false;
    // One leg at a time, so a long frame still turns a ping-pong the right number of times.
    while (p >= 1.0f && !finished) {
        if (job.loop == TweenJob::Loop::None || job.time <= 0) {
            p = 1.0f;  // a zero-length loop cannot turn: it stands at the end
            // With no duration, a counted loop ends at once, while an endless one stays at the end
            // value and keeps ticking.
            finished = job.loop == TweenJob::Loop::None || job.loopsLeft > 0;
            break;
        }
        // With 2 ping-pong legs of 1 s and elapsed 2.5, the first pass leaves one leg and turns
        // back; the second reaches 0 and finishes at p = 1 in reverse, which is `from`.
        if (job.loopsLeft > 0 && --job.loopsLeft == 0) {
            p = 1.0f;  // that was the last leg
            finished = true;
            break;
        }
        job.elapsed -= job.time;
        p = job.elapsed / job.time;
        if (job.loop == TweenJob::Loop::PingPong) job.forward = !job.forward;
    }
    // The way back mirrors the factor before easing, so it retraces the same curve.
    const float factor = job.forward ? p : 1.0f - p;
    const float eased = EvaluateEase(job.ease, factor);
    const Vec3 v = Mix(job.from, job.to, eased);
    switch (job.property) {
        case TweenProperty::Position: obj->transform.SetPosition(v); break;
        case TweenProperty::LocalPosition: obj->transform.SetLocalPosition(v); break;
        case TweenProperty::LocalScale: obj->transform.SetLocalScale(v); break;
        case TweenProperty::LocalRotation: obj->transform.SetLocalEulerAngles(v); break;
        case TweenProperty::Value:
            if (job.onValue) Safely("value callback", [&] { job.onValue(v.x); });
            break;
    }
    if (job.onUpdate) Safely("update callback", [&] { job.onUpdate(eased); });
    // A cancel from the value or update callback suppresses onComplete. The flag is set before the
    // call, so inside it the tween already counts as ended.
    if (finished && !job.done) {
        job.done = true;
        if (job.onComplete) Safely("complete callback", job.onComplete);
    }
}

// ---- facade ----

namespace Tweener {
namespace {
TweenService* Service() {
    TweenService* s = FindService<TweenService>();
    // Without the service the facade logs and returns an empty handle, zero or false, so chained
    // setters remain harmless.
    if (!s) LogMissingService("TweenService", "Tweener");
    return s;
}
}  // namespace

TweenHandle Move(GameObject& obj, const Vec3& to, float time) {
    TweenService* s = Service();
    return s ? s->Start(obj, TweenProperty::Position, to, time) : TweenHandle{};
}
TweenHandle MoveLocal(GameObject& obj, const Vec3& to, float time) {
    TweenService* s = Service();
    return s ? s->Start(obj, TweenProperty::LocalPosition, to, time) : TweenHandle{};
}
TweenHandle Scale(GameObject& obj, const Vec3& to, float time) {
    TweenService* s = Service();
    return s ? s->Start(obj, TweenProperty::LocalScale, to, time) : TweenHandle{};
}
TweenHandle Rotate(GameObject& obj, const Vec3& toEuler, float time) {
    TweenService* s = Service();
    return s ? s->Start(obj, TweenProperty::LocalRotation, toEuler, time) : TweenHandle{};
}
TweenHandle Value(GameObject& owner, float from, float to, float time, std::function<void(float)> onValue) {
    TweenService* s = Service();
    return s ? s->Start(owner, TweenProperty::Value, {to, 0, 0}, time, std::move(onValue), from) : TweenHandle{};
}
int Cancel(GameObject& obj) {
    TweenService* s = Service();
    return s ? s->Cancel(obj) : 0;
}
bool IsTweening(const GameObject& obj) {
    TweenService* s = Service();
    return s && s->IsTweening(obj);
}
size_t Count() {
    TweenService* s = Service();
    return s ? s->count() : 0;
}
}  // namespace Tweener

}  // namespace engine
