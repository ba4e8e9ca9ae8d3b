/*
 * Gathers SDL events into held and tapped state, then publishes it as one snapshot per poll.
 * HandleEvent only updates members; Poll runs the pump first, copies the result out, and then
 * clears the taps and the lifted fingers. Sticks, triggers and the accelerometer are read straight
 * from the device during the poll. Pad buttons are translated to keyboard keys, so the rest of the
 * engine handles them as keys.
 */
#include "engine/input/sdl_input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

// Scancodes name physical positions, not the printed letters, so WASD keeps its shape on other
// keyboard layouts.
Key KeyFromScancode(SDL_Scancode sc) {
    // Works because both SDL and Key list the letters in unbroken alphabetical order:
    // SDL_SCANCODE_C is A plus 2, and so is Key::C. Inserting a key among the letters of the enum
    // would break this.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return Key(int(Key::A) + (sc - SDL_SCANCODE_A));
    // Zero is handled in the switch because SDL places it after 9, while Key places Alpha0 before
    // Alpha1.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return Key(int(Key::Alpha1) + (sc - SDL_SCANCODE_1));
    switch (sc) {
        case SDL_SCANCODE_0: return Key::Alpha0;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_AC_BACK: return Key::Escape;  // the phone's back button
        case SDL_SCANCODE_RETURN: return Key::Return;
        case SDL_SCANCODE_KP_ENTER: return Key::Return;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftControl;
        case SDL_SCANCODE_RCTRL: return Key::RightControl;
        case SDL_SCANCODE_PAGEUP: return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
        case SDL_SCANCODE_UP: return Key::UpArrow;
        case SDL_SCANCODE_DOWN: return Key::DownArrow;
        case SDL_SCANCODE_LEFT: return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT: return Key::RightArrow;
        case SDL_SCANCODE_F11: return Key::F11;
        default: return Key::None;
    }
}

namespace {
Key KeyFromPadButton(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return Key::Space;       // handbrake
        case SDL_CONTROLLER_BUTTON_B: return Key::LeftShift;   // boost
        case SDL_CONTROLLER_BUTTON_Y: return Key::C;           // camera view
        case SDL_CONTROLLER_BUTTON_START: return Key::Escape;  // pause
        case SDL_CONTROLLER_BUTTON_BACK: return Key::Escape;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Key::PageDown;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::PageUp;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::UpArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::DownArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::LeftArrow;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::RightArrow;
        default: return Key::None;
    }
}

// The indices follow the left, right, middle order of RawInputState::mouseButtons; -1 marks
// buttons the snapshot has no slot for.
int MouseIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}
}  // namespace

SdlInput::SdlInput() {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        LogWarning("input: game controllers and sensors are unavailable ({})", SDL_GetError());
        // Events alone are enough for keyboard, mouse and touch, so input carries on without pads
        // or tilt.
        SDL_InitSubSystem(SDL_INIT_EVENTS);
    } else {
        subsystems_ = true;
    }
    if (subsystems_) {
        // Controllers present at start arrive as "added" events too; sensors do not.
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                sensor_ = SDL_SensorOpen(i);
                if (sensor_) {
                    LogInfo("input: accelerometer '{}'", SDL_SensorGetName(sensor_) ? SDL_SensorGetName(sensor_) : "?");
                    break;
                }
            }
    }
}

SdlInput::~SdlInput() {
    // Goes first, so that the event source is unhooked before the devices behind HandleEvent are
    // closed.
    if (detach_) detach_();
    for (SDL_GameController* p : pads_) SDL_GameControllerClose(p);
    if (sensor_) SDL_SensorClose(sensor_);
    // Quit only if the constructor's combined init succeeded, because SDL counts inits and quits
    // per subsystem. Devices are closed above, while their subsystems still run.
    if (subsystems_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

Vec2 SdlInput::FingerPosition(const SDL_TouchFingerEvent& e) const {
    // Touch coordinates come as fractions of the window.
    SDL_Window* w = SDL_GetWindowFromID(e.windowID);
    if (!w) w = SDL_GetMouseFocus();
    if (!w) w = SDL_GetKeyboardFocus();
    // If no window is found the size stays 1 by 1 and the fraction passes through unchanged.
    // Otherwise 0.25 across a window 1280 wide gives 320.
    int ww = 1, wh = 1;
    if (w) SDL_GetWindowSize(w, &ww, &wh);
    return {e.x * float(ww), e.y * float(wh)};
}

// Taps are left alone, so a key pressed just before still shows for one poll. Fingers are marked,
// not erased, so they leave by the same path as an ordinary lift.
void SdlInput::ReleaseEverything() {
    keys_ = {};
    padKeys_ = {};
    mouse_ = {};
    for (Finger& f : fingers_) f.lifted = true;
}

void SdlInput::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Key k = KeyFromScancode(e.key.keysym.scancode);
            if (k == Key::None) break;
            bool down = e.type == SDL_KEYDOWN;
            keys_[size_t(k)] = down;
            // Survives a release that arrives before the next poll; keys_ alone would already be
            // false by then.
            if (down) keysTapped_[size_t(k)] = true;
            break;
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as touches
            mousePos_ = {float(e.motion.x), float(e.motion.y)};
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also makes mouse clicks out of touches. Letting them in would press the left
            // button, and Poll could then report the same finger twice.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            int b = MouseIndex(e.button.button);
            if (b < 0) break;
            // A click can come without any motion before it, so the position is taken from the
            // click too.
            mousePos_ = {float(e.button.x), float(e.button.y)};
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            mouse_[size_t(b)] = down;
            if (down) mouseTapped_[size_t(b)] = true;
            break;
        }
        case SDL_FINGERDOWN: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse is handled as itself
            Vec2 p = FingerPosition(e.tfinger);
            // Lifted entries are skipped because SDL may reuse an id before the next poll. The new
            // contact then gets its own entry and number, and the service sees one touch end and
            // another begin.
            auto it = std::find_if(fingers_.begin(), fingers_.end(),
                                   [&](const Finger& f) { return f.sdlId == e.tfinger.fingerId && !f.lifted; });
            if (it != fingers_.end()) it->position = p;
            else fingers_.push_back({e.tfinger.fingerId, nextFinger_++, p, false});
            break;
        }
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            for (Finger& f : fingers_)
                if (f.sdlId == e.tfinger.fingerId && !f.lifted) {
                    f.position = FingerPosition(e.tfinger);
                    // Kept until Poll has published it, otherwise a tap shorter than a frame would
                    // vanish.
                    if (e.type == SDL_FINGERUP) f.lifted = true;
                }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // Here SDL's which is a device index, but in the removed event it is an instance id,
            // hence the different lookup below.
            if (SDL_GameController* p = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(p);
                LogInfo("input: game controller '{}'", SDL_GameControllerName(p) ? SDL_GameControllerName(p) : "?");
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = pads_.begin(); it != pads_.end(); ++it)
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
                    pads_.erase(it);
                    // An unplugged pad sends no more button releases, so its keys are let go here.
                    padKeys_ = {};
                    break;
                }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Key k = KeyFromPadButton(e.cbutton.button);
            if (k == Key::None) break;
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // Kept apart from keys_, so letting go of a pad button does not release the same key
            // held on the keyboard.
            padKeys_[size_t(k)] = down;
            if (down) keysTapped_[size_t(k)] = true;
            break;
        }
        case SDL_WINDOWEVENT:
            // Keys released while another window had focus would otherwise stay held.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything();
            break;
        default:
            break;
    }
}

// Needs an open sensor, which Poll checks. A failed read gives a zero vector.
Vec3 SdlInput::ReadAccelerometer() const {
    float v[3] = {0, 0, 0};
    if (SDL_SensorGetData(sensor_, v, 3) != 0) return {0, 0, 0};
    // SDL reports the push against gravity in m/s² in the device's portrait frame; the game wants
    // gravity in g along the screen as it is held.
    Vec3 d = -Vec3(v[0], v[1], v[2]) / SDL_STANDARD_GRAVITY;
    // Turns device axes into screen axes. In landscape, upright, d is (-1, 0, 0) and becomes (0,
    // -1, 0), down the screen.
    switch (SDL_GetDisplayOrientation(0)) {
        case SDL_ORIENTATION_LANDSCAPE: return {-d.y, d.x, d.z};
        case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return {d.y, -d.x, d.z};
        case SDL_ORIENTATION_PORTRAIT_FLIPPED: return {-d.x, -d.y, d.z};
        default: return d;
    }
}

void SdlInput::Poll(RawInputState& state) {
    // Events drained here pass through HandleEvent before anything is copied, so they count in
    // this very snapshot.
    if (pump_) pump_();
    float dt = Engine::HasCurrent() ? Engine::Current().unscaledDeltaTime() : 0.0f;
    if (!(dt > 0)) dt = 1.0f / 60.0f;  // before the first frame has a length

    // A key pressed and released between polls is true here and false at the next poll, giving the
    // service one clean KeyDown and then a KeyUp.
    for (size_t k = 0; k < size_t(kKeyCount); ++k) state.keys[k] = keys_[k] || padKeys_[k] || keysTapped_[k];
    keysTapped_ = {};
    for (size_t b = 0; b < 3; ++b) state.mouseButtons[b] = mouse_[b] || mouseTapped_[b];
    state.mousePosition = mousePos_;

    // The snapshot still holds last frame's fingers, so the list is rebuilt from nothing.
    state.fingers.clear();
    // Reads the published button, not mouse_, so a quick click also becomes a touch. Being added
    // first, the mouse finger is touch 0 while held.
    if (mouseAsTouch && state.mouseButtons[0]) state.fingers.push_back({kMouseFinger, mousePos_, false});
    mouseTapped_ = {};
    for (const Finger& f : fingers_) state.fingers.push_back({f.id, f.position, false});
    // Lifted fingers were published once just above; their absence from the next snapshot is what
    // makes the service report Ended.
    std::erase_if(fingers_, [](const Finger& f) { return f.lifted; });

    // Left stick, with the triggers as pedals on the vertical axis.
    Vec2 stick(0, 0);
    for (SDL_GameController* p : pads_) {
        // SDL's range is -32768 to 32767, so full left lands slightly below -1; the clamp after
        // the loop absorbs that.
        auto axis = [&](SDL_GameControllerAxis a) { return float(SDL_GameControllerGetAxis(p, a)) / 32767.0f; };
        // SDL's vertical axis grows downwards, so it is negated to make up positive.
        Vec2 s(axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY));
        float pedals = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        // Rescales what lies beyond the dead zone so the value does not jump at its edge. With
        // 0.15, an input of 0.1 gives 0, 0.575 gives 0.425 / 0.85 = 0.5, and 1 stays 1. The dead
        // zone must stay below 1.
        for (float* c : {&s.x, &s.y})
            *c = std::fabs(*c) < stickDeadZone ? 0.0f : (*c - std::copysign(stickDeadZone, *c)) / (1 - stickDeadZone);
        // Pedals past the dead zone are added whole, without rescaling. Equal pressure on both
        // triggers cancels out.
        if (std::fabs(pedals) >= stickDeadZone) s.y += pedals;
        stick += s;
    }
    state.stick = {Clamp(stick.x, -1, 1), Clamp(stick.y, -1, 1)};

    if (sensor_) {
        state.acceleration = ReadAccelerometer();
    } else {
        using K = Key;
        // Uses the published keys, so the pad's directional buttons and short taps lean the tilt
        // as well.
        float keysX = float((state.keys[size_t(K::D)] || state.keys[size_t(K::RightArrow)]) -
                            (state.keys[size_t(K::A)] || state.keys[size_t(K::LeftArrow)]));
        float target = Clamp(keysX + state.stick.x, -1, 1) * virtualTiltMax;
        // At the default speed of 3 and 60 polls a second the step is 0.05, so full lean takes 20
        // polls.
        virtualTilt_ = MoveTowards(virtualTilt_, target, virtualTiltSpeed * dt);
        // The vector keeps a length of 1 g: a lean of 0.6 leaves -0.8 downwards. The max guards
        // the root if virtualTiltMax is set above 1.
        float x = virtualTilt_;
        // Held upright in landscape: gravity points down the screen, leaning tips it sideways.
        state.acceleration = {x, -std::sqrt(std::max(0.0f, 1.0f - x * x)), 0};
    }
}

}  // namespace engine
