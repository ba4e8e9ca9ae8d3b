#pragma once
// Keyboard, mouse, touches and tilt, read once at the start of every frame.
//
// A backend (SDL on desktop and phone, ScriptedInput in tests and for the autopilot) fills a raw
// snapshot; InputService derives this frame's edges, touch phases and smoothed axes from it, and
// the static Input API reads them.
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

enum class Key : int {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Escape, Return, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
    PageUp, PageDown, UpArrow, DownArrow, LeftArrow, RightArrow, F11,
    Count
};
constexpr int kKeyCount = int(Key::Count);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0, 0};       // window pixels
    Vec2 deltaPosition{0, 0};  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// What a backend reports: the state held right now.
struct RawInputState {
    struct Finger {
        int id = 0;
        Vec2 position{0, 0};
        bool canceled = false;  // the system took the touch away; reported once, then dropped
    };
    std::array<bool, kKeyCount> keys{};
    std::vector<Finger> fingers;  // fingers on the screen
    bool mousePresent = true;  // false: no mouse at all (the fields below mean nothing)
    Vec2 mousePosition{0, 0};
    std::array<bool, 3> mouseButtons{};  // left, right, middle
    Vec3 acceleration{0, 0, 0};          // in units of gravity; x is the sideways tilt
    Vec2 stick{0, 0};                    // a game controller's left stick, -1..1 (y up)
};

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Brings `state` up to date; it keeps whatever the backend left in it last frame.
    virtual void Poll(RawInputState& state) = 0;
};

// Set by tests and the autopilot; takes effect at the next frame's poll. It has no mouse until a
// script moves or presses one, so a headless run has no pointer to test against the interface.
class ScriptedInput final : public InputBackend {
public:
    ScriptedInput() { next_.mousePresent = false; }
    void Poll(RawInputState& state) override;
    void SetKey(Key k, bool down);
    void SetTouch(int fingerId, Vec2 position);  // puts a finger down or moves it
    void ReleaseTouch(int fingerId);
    void CancelTouch(int fingerId);
    void SetMouse(Vec2 position);
    void SetMouseButton(int button, bool down);
    void SetAcceleration(Vec3 g);
    void SetStick(Vec2 v);
    void ReleaseAll();

private:
    RawInputState next_;
};

// Axis smoothing as the game's controls expect it.
struct AxisSettings {
    float sensitivity = 3.0f;  // units per second towards a held direction
    float gravity = 3.0f;      // units per second back to 0 when released
    bool snap = true;          // reversing jumps to 0 first
};

class InputService final : public EngineService {
public:
    // No backend: a scripted one, for headless runs and tests (see scripted()).
    explicit InputService(std::unique_ptr<InputBackend> backend = nullptr);
    ~InputService() override;
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    ScriptedInput* scripted();  // the backend when it is a scripted one

    void OnInput() override;
    // Advances by one poll with an explicit frame time (OnInput uses the engine's unscaled one).
    void Update(float dt);
    InputBackend& backend() { return *backend_; }
    AxisSettings axisSettings;

    bool KeyHeld(engine::Key k) const { return Valid(k) && now_.keys[size_t(k)]; }
    bool KeyDown(engine::Key k) const { return Valid(k) && now_.keys[size_t(k)] && !prev_.keys[size_t(k)]; }
    bool KeyUp(engine::Key k) const { return Valid(k) && !now_.keys[size_t(k)] && prev_.keys[size_t(k)]; }
    bool MouseButton(int b) const { return b >= 0 && b < 3 && now_.mouseButtons[size_t(b)]; }
    bool MouseButtonDown(int b) const { return MouseButton(b) && !prev_.mouseButtons[size_t(b)]; }
    bool MouseButtonUp(int b) const { return b >= 0 && b < 3 && !now_.mouseButtons[size_t(b)] && prev_.mouseButtons[size_t(b)]; }
    bool AnyKeyDown() const;
    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    float RawHorizontal() const;
    float RawVertical() const;
    const std::vector<engine::Touch>& touches() const { return touches_; }
    const RawInputState& raw() const { return now_; }

private:
    static bool Valid(engine::Key k) { return int(k) > 0 && int(k) < kKeyCount; }
    float Smooth(float value, float target, float dt) const;

    std::unique_ptr<InputBackend> backend_;
    RawInputState now_, prev_;
    std::vector<RawInputState::Finger> prevFingers_;
    std::vector<engine::Touch> touches_;
    float horizontal_ = 0, vertical_ = 0;
};

// The game's vocabulary over the current input service; all zero when there is none.
namespace Input {
// "Horizontal" (A/D, arrows, stick) and "Vertical" (W/S, arrows, stick), smoothed, -1..1.
float GetAxis(std::string_view name);
float GetAxisRaw(std::string_view name);
// "Jump" (Space), "Submit" (Return), "Cancel" (Escape).
bool GetButton(std::string_view name);
bool GetButtonDown(std::string_view name);
bool GetButtonUp(std::string_view name);
bool GetKey(Key k);
bool GetKeyDown(Key k);
bool GetKeyUp(Key k);
bool anyKeyDown();
int touchCount();
Touch GetTouch(int index);  // out of range: a default touch
bool mousePresent();
Vec2 mousePosition();
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);
bool GetMouseButtonUp(int button);
Vec3 acceleration();
}  // namespace Input

}  // namespace engine
