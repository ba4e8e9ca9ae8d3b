#pragma once
// The SDL backend of the input service: keyboard, the mouse as the first touch, real touches,
// a game controller's left stick and triggers, and the accelerometer (or, without one, a virtual
// tilt that the steering keys or the stick lean smoothly).
//
// Events reach it through HandleEvent (the window hands every event on). A press and release
// inside one frame still shows as held for that frame, so short taps are never lost.
#include <SDL.h>

#include <array>
#include <functional>
#include <vector>

#include "engine/input/input.h"

namespace engine {

// The key an SDL scancode stands for (Key::None for keys the game does not use).
Key KeyFromScancode(SDL_Scancode sc);

class SdlInput final : public InputBackend {
public:
    static constexpr int kMouseFinger = 0;  // the mouse's touch id; real fingers count from 1

    SdlInput();  // opens the game controllers and the accelerometer the system has
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void HandleEvent(const SDL_Event& e);
    void Poll(RawInputState& state) override;
    // Called at the start of every poll to drain pending events (the window's pump), so the
    // input is current whatever order the services run in.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Run when this backend goes away (unhooks it from the window that feeds it).
    void SetDetach(std::function<void()> detach) { detach_ = std::move(detach); }

    bool hasAccelerometer() const { return sensor_ != nullptr; }
    bool hasController() const { return !pads_.empty(); }

    bool mouseAsTouch = true;
    float stickDeadZone = 0.15f;
    // Virtual tilt: full lean in units of gravity, and how fast it follows the keys or stick.
    float virtualTiltMax = 1.0f;
    float virtualTiltSpeed = 3.0f;

private:
    struct Finger {
        SDL_FingerID sdlId;
        int id;
        Vec2 position;
        bool lifted;  // up since the last poll: reported once more, then dropped
    };
    Vec2 FingerPosition(const SDL_TouchFingerEvent& e) const;
    void ReleaseEverything();
    Vec3 ReadAccelerometer() const;

    std::function<void()> pump_, detach_;
    std::array<bool, kKeyCount> keys_{}, keysTapped_{}, padKeys_{};
    std::array<bool, 3> mouse_{}, mouseTapped_{};
    Vec2 mousePos_{0, 0};
    std::vector<Finger> fingers_;
    int nextFinger_ = 1;
    std::vector<SDL_GameController*> pads_;
    SDL_Sensor* sensor_ = nullptr;
    float virtualTilt_ = 0.0f;
    bool subsystems_ = false;
};

}  // namespace engine
