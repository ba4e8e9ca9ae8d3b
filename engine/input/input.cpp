/*
 * Derives per-frame input from snapshots that a backend fills. Update keeps the last snapshot
 * beside the new one, so presses, releases and touch phases come from comparing the two, and then
 * moves the smoothed axes. A scripted backend gathers its changes in a pending snapshot that the
 * next poll copies whole. The free functions at the end look the service up on each call and
 * answer zero, false or a default value without one, so callers need no engine running.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

// The pointer leads into the vector, so it holds only until an element is added or erased.
RawInputState::Finger* FindFinger(std::vector<RawInputState::Finger>& v, int id) {
    for (auto& f : v)
        if (f.id == id) return &f;
    return nullptr;
}
}  // namespace

// ---- ScriptedInput ----

void ScriptedInput::Poll(RawInputState& state) {
    // The pending snapshot is copied, not moved out, so a key set down stays held on later polls
    // until a script releases it.
    state = next_;
    // A cancel is reported once; the finger is gone afterwards.
    std::erase_if(next_.fingers, [](const RawInputState::Finger& f) { return f.canceled; });
}

void ScriptedInput::SetKey(Key k, bool down) {
    if (int(k) > 0 && int(k) < kKeyCount) next_.keys[size_t(k)] = down;
}

void ScriptedInput::SetTouch(int fingerId, Vec2 position) {
    // Setting a known id only moves it, which keeps each id in the list once.
    if (auto* f = FindFinger(next_.fingers, fingerId))
        f->position = position;
    else
        next_.fingers.push_back({fingerId, position, false});
}

void ScriptedInput::ReleaseTouch(int fingerId) {
    // The service sees the finger missing at the next poll and reports it as ended. A finger set
    // and released between two polls is never seen.
    std::erase_if(next_.fingers, [&](const RawInputState::Finger& f) { return f.id == fingerId; });
}

void ScriptedInput::CancelTouch(int fingerId) {
    // The finger stays listed for one more poll, since its flag is what tells a cancel from an
    // ordinary lift.
    if (auto* f = FindFinger(next_.fingers, fingerId)) f->canceled = true;
}

void ScriptedInput::SetMouse(Vec2 position) {
    next_.mousePresent = true;
    next_.mousePosition = position;
}
void ScriptedInput::SetMouseButton(int button, bool down) {
    next_.mousePresent = true;
    if (button >= 0 && button < 3) next_.mouseButtons[size_t(button)] = down;
}
void ScriptedInput::SetAcceleration(Vec3 g) { next_.acceleration = g; }
void ScriptedInput::SetStick(Vec2 v) { next_.stick = v; }
// Mouse position, mouse presence and acceleration are kept, as they are not things held down.
void ScriptedInput::ReleaseAll() {
    next_.keys = {};
    next_.mouseButtons = {};
    next_.fingers.clear();
    next_.stick = {0, 0};
}

// ---- InputService ----

InputService::InputService(std::unique_ptr<InputBackend> backend) : backend_(std::move(backend)) {
    // From here on backend_ is never null, which Update and backend() rely on when they
    // dereference it unchecked.
    if (!backend_) backend_ = std::make_unique<ScriptedInput>();
}

InputService::~InputService() = default;

ScriptedInput* InputService::scripted() { return dynamic_cast<ScriptedInput*>(backend_.get()); }

void InputService::OnInput() { Update(Engine::HasCurrent() ? Engine::Current().unscaledDeltaTime() : 0.0f); }

void InputService::Update(float dt) {
    // This must come before the poll, which overwrites now_ in place; afterwards the old state
    // needed for edges would be gone.
    prev_ = now_;
    prevFingers_ = prev_.fingers;
    backend_->Poll(now_);

    touches_.clear();
    for (const auto& f : now_.fingers) {
        engine::Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        const RawInputState::Finger* before = nullptr;
        for (const auto& p : prevFingers_)
            if (p.id == f.id) before = &p;
        // Tested first, so a finger that is new and canceled in the same poll reports Canceled and
        // not Began.
        if (f.canceled) {
            t.phase = TouchPhase::Canceled;
        } else if (!before) {
            t.phase = TouchPhase::Began;
        } else {
            t.deltaPosition = f.position - before->position;
            // An exact comparison: going from (100, 50) to (103, 50) gives a delta of (3, 0) and
            // Moved, while any unchanged position is Stationary.
            t.phase = t.deltaPosition == Vec2(0, 0) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        touches_.push_back(t);
    }
    // Fingers lifted since the last frame are reported once as ended.
    for (const auto& p : prevFingers_) {
        // An ended touch is no longer in now_, so it takes its last known position and a zero
        // delta. The touch list can thus be longer than the finger list.
        bool still = std::any_of(now_.fingers.begin(), now_.fingers.end(), [&](auto& f) { return f.id == p.id; });
        if (!still && !p.canceled) touches_.push_back({p.id, p.position, {0, 0}, TouchPhase::Ended});
    }
    // Dropped before the next Update copies now_ to prev_: a canceled finger gets no Ended as
    // well, and its id can begin anew.
    std::erase_if(now_.fingers, [](const RawInputState::Finger& f) { return f.canceled; });

    horizontal_ = Smooth(horizontal_, RawHorizontal(), dt);
    vertical_ = Smooth(vertical_, RawVertical(), dt);
}

float InputService::Smooth(float value, float target, float dt) const {
    if (target == 0) return MoveTowards(value, 0, axisSettings.gravity * dt);
    if (axisSettings.snap && value != 0 && (value > 0) != (target > 0)) value = 0;
    return MoveTowards(value, target, axisSettings.sensitivity * dt);
}

float InputService::RawHorizontal() const {
    using K = engine::Key;
    // Opposite keys cancel out, and D with the right arrow counts once. D plus a stick at 0.5
    // makes 1.5, which the clamp brings to 1.
    float keys = float((KeyHeld(K::D) || KeyHeld(K::RightArrow)) - (KeyHeld(K::A) || KeyHeld(K::LeftArrow)));
    return Clamp(keys + now_.stick.x, -1, 1);
}

float InputService::RawVertical() const {
    using K = engine::Key;
    float keys = float((KeyHeld(K::W) || KeyHeld(K::UpArrow)) - (KeyHeld(K::S) || KeyHeld(K::DownArrow)));
    return Clamp(keys + now_.stick.y, -1, 1);
}

// Counts from 1 to skip Key::None. New touches count as well as keys and mouse buttons.
bool InputService::AnyKeyDown() const {
    for (int k = 1; k < kKeyCount; ++k)
        if (KeyDown(engine::Key(k))) return true;
    for (int b = 0; b < 3; ++b)
        if (MouseButtonDown(b)) return true;
    return std::any_of(touches_.begin(), touches_.end(), [](auto& t) { return t.phase == TouchPhase::Began; });
}

// ---- Input ----

namespace Input {
namespace {
enum class Axis { None, Horizontal, Vertical };
Axis AxisNamed(std::string_view name) {
    if (name == "Horizontal") return Axis::Horizontal;
    if (name == "Vertical") return Axis::Vertical;
    // Remembers unknown names for the life of the process, so a script asking every frame logs one
    // warning per name.
    static std::vector<std::string> reported;
    if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
        reported.emplace_back(name);
        LogWarning("Input: no axis named {}", name);
    }
    return Axis::None;
}
Key ButtonKey(std::string_view name) {
    if (name == "Jump") return Key::Space;
    if (name == "Submit") return Key::Return;
    if (name == "Cancel") return Key::Escape;
    static std::vector<std::string> reported;
    if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
        reported.emplace_back(name);
        LogWarning("Input: no button named {}", name);
    }
    // KeyHeld, KeyDown and KeyUp reject Key::None, so an unknown button reads as never pressed.
    return Key::None;
}
}  // namespace

float GetAxis(std::string_view name) {
    InputService* s = FindService<InputService>();
    // Resolved before the service check, so a misspelt name is logged even when no service exists.
    Axis a = AxisNamed(name);
    if (!s) return 0;
    return a == Axis::Horizontal ? s->horizontal() : a == Axis::Vertical ? s->vertical() : 0.0f;
}
float GetAxisRaw(std::string_view name) {
    InputService* s = FindService<InputService>();
    Axis a = AxisNamed(name);
    if (!s) return 0;
    return a == Axis::Horizontal ? s->RawHorizontal() : a == Axis::Vertical ? s->RawVertical() : 0.0f;
}
bool GetButton(std::string_view name) { return GetKey(ButtonKey(name)); }
bool GetButtonDown(std::string_view name) { return GetKeyDown(ButtonKey(name)); }
bool GetButtonUp(std::string_view name) { return GetKeyUp(ButtonKey(name)); }
bool GetKey(Key k) {
    InputService* s = FindService<InputService>();
    return s && s->KeyHeld(k);
}
bool GetKeyDown(Key k) {
    InputService* s = FindService<InputService>();
    return s && s->KeyDown(k);
}
bool GetKeyUp(Key k) {
    InputService* s = FindService<InputService>();
    return s && s->KeyUp(k);
}
bool anyKeyDown() {
    InputService* s = FindService<InputService>();
    return s && s->AnyKeyDown();
}
int touchCount() {
    InputService* s = FindService<InputService>();
    // Includes touches that ended or were canceled this frame, not just fingers still down.
    return s ? int(s->touches().size()) : 0;
}
Touch GetTouch(int index) {
    InputService* s = FindService<InputService>();
    // The default touch has finger 0 and phase Began, so callers tell a real one by keeping the
    // index below touchCount().
    if (!s || index < 0 || index >= int(s->touches().size())) return Touch{};
    return s->touches()[size_t(index)];
}
bool mousePresent() {
    InputService* s = FindService<InputService>();
    return s && s->raw().mousePresent;
}
Vec2 mousePosition() {
    InputService* s = FindService<InputService>();
    return s ? s->raw().mousePosition : Vec2(0, 0);
}
bool GetMouseButton(int b) {
    InputService* s = FindService<InputService>();
    return s && s->MouseButton(b);
}
bool GetMouseButtonDown(int b) {
    InputService* s = FindService<InputService>();
    return s && s->MouseButtonDown(b);
}
bool GetMouseButtonUp(int b) {
    InputService* s = FindService<InputService>();
    return s && s->MouseButtonUp(b);
}
Vec3 acceleration() {
    InputService* s = FindService<InputService>();
    return s ? s->raw().acceleration : Vec3(0, 0, 0);
}
}  // namespace Input

}  // namespace engine
