// The SDL input backend fed with SDL events directly (no window needed).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/input/sdl_input.h"

using namespace engine;

namespace {

// Only the scancode is filled in and the keysym's symbol stays zero, so these tests pass only if
// keys are read by position, not by layout.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// SDL sets which to SDL_TOUCH_MOUSEID on clicks it makes up from touches; the default 0 stands for
// a real mouse.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// x and y are fractions of the window from 0 to 1, unlike the mouse helper's window units.
SDL_Event FingerEvent(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

}  // namespace

TEST(SdlInput, KeysMapByPositionAndATapInsideOneFrameIsSeen) {
    struct Case {
        SDL_Scancode sc;
        Key key;
    };
    // SDL orders the digit scancodes 1 to 9 and then 0, so both ends are checked: counting up from
    // 0 would go wrong. Android's back button acts as Escape, and a key without a mapping gives
    // None.
    for (const Case& c : {Case{SDL_SCANCODE_W, Key::W}, Case{SDL_SCANCODE_LEFT, Key::LeftArrow}, Case{SDL_SCANCODE_SPACE, Key::Space},
                          Case{SDL_SCANCODE_PAGEUP, Key::PageUp}, Case{SDL_SCANCODE_0, Key::Alpha0}, Case{SDL_SCANCODE_9, Key::Alpha9},
                          Case{SDL_SCANCODE_AC_BACK, Key::Escape}, Case{SDL_SCANCODE_F1, Key::None}})
        EXPECT_EQ(KeyFromScancode(c.sc), c.key) << SDL_GetScancodeName(c.sc);

    Engine e;
    SdlInput in;
    RawInputState s;
    // Both events arrive before the Poll, so the press has to be remembered until one Poll has
    // reported it, then dropped by the next.
    in.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C));
    in.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_C));
    in.Poll(s);
    EXPECT_TRUE(s.keys[size_t(Key::C)]);  // pressed and released between two frames
    in.Poll(s);
    EXPECT_FALSE(s.keys[size_t(Key::C)]);

    // Unlike the tap, a key still held must survive repeated Polls.
    in.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
    in.Poll(s);
    in.Poll(s);
    EXPECT_TRUE(s.keys[size_t(Key::W)]);
    // Losing focus has to release held keys, or W would stay down after the player switches away.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    in.HandleEvent(focus);  // the key-up goes to another window
    in.Poll(s);
    EXPECT_FALSE(s.keys[size_t(Key::W)]);
}

TEST(SdlInput, TheMouseIsTheFirstTouchAndFingersKeepTheirIds) {
    Engine e;
    SdlInput in;
    RawInputState s;
    in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 200));
    in.Poll(s);
    ASSERT_EQ(s.fingers.size(), 1u);
    EXPECT_EQ(s.fingers[0].id, SdlInput::kMouseFinger);
    EXPECT_EQ(s.fingers[0].position, Vec2(100, 200));
    EXPECT_TRUE(s.mouseButtons[0]);

    // The motion event carries no button state, so the backend must remember the earlier press to
    // move the same finger instead of adding one.
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 130;
    move.motion.y = 190;
    in.HandleEvent(move);
    // Two real fingers (positions arrive as fractions of the window).
    in.HandleEvent(FingerEvent(SDL_FINGERDOWN, 77, 0.5f, 0.5f));
    in.HandleEvent(FingerEvent(SDL_FINGERDOWN, 78, 0.25f, 0.5f));
    in.Poll(s);
    ASSERT_EQ(s.fingers.size(), 3u);
    EXPECT_EQ(s.fingers[0].id, SdlInput::kMouseFinger);
    EXPECT_EQ(s.fingers[0].position, Vec2(130, 190));
    // SDL's ids 77 and 78 are replaced by the backend's own positive ones, kept for as long as the
    // finger is down.
    int first = s.fingers[1].id, second = s.fingers[2].id;
    EXPECT_NE(first, second);
    EXPECT_GT(first, 0);

    // A touch that SDL also reports as a mouse click is taken once, as a touch.
    in.HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, 130, 190));
    in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID));
    in.HandleEvent(FingerEvent(SDL_FINGERUP, 77, 0.5f, 0.5f));
    in.Poll(s);
    // The two left are the lifted finger 77 and the held 78. The released mouse is gone at once,
    // and counting the made-up click would give three.
    ASSERT_EQ(s.fingers.size(), 2u);  // the lifted finger is reported one last time
    EXPECT_EQ(s.fingers[0].id, first);
    in.Poll(s);
    ASSERT_EQ(s.fingers.size(), 1u);
    // The remaining finger moves to index 0 but keeps its id, so touches must be followed by id,
    // never by index.
    EXPECT_EQ(s.fingers[0].id, second);
    in.HandleEvent(FingerEvent(SDL_FINGERUP, 78, 0.25f, 0.5f));
    in.Poll(s);
    in.Poll(s);
    EXPECT_TRUE(s.fingers.empty());

    // A quick click inside one frame still presses.
    in.HandleEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10));
    in.HandleEvent(MouseButton(SDL_MOUSEBUTTONUP, 10, 10));
    in.Poll(s);
    EXPECT_EQ(s.fingers.size(), 1u);
    in.Poll(s);
    EXPECT_TRUE(s.fingers.empty());
}

// The lean moves by 3 a second, which is 0.05 per Poll at 1/60 s, so full lean takes 20 Polls and
// the 30 below also check that it stops at 1. The vector keeps length 1, as gravity would on a
// tilted device.
TEST(SdlInput, WithoutAnAccelerometerTheSteeringKeysLeanAVirtualTilt) {
    Engine e;  // 1/60 s frames
    SdlInput in;
    if (in.hasAccelerometer()) GTEST_SKIP() << "this machine has a real accelerometer";
    RawInputState s;
    in.Poll(s);
    EXPECT_EQ(s.acceleration.x, 0.0f);
    EXPECT_NEAR(s.acceleration.y, -1.0f, 1e-6f);  // upright: gravity down the screen
    in.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D));
    in.Poll(s);
    EXPECT_NEAR(s.acceleration.x, 3.0f / 60.0f, 1e-5f);  // leans smoothly, not at once
    for (int i = 0; i < 30; ++i) in.Poll(s);
    EXPECT_NEAR(s.acceleration.x, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(s.acceleration), 1.0f, 1e-5f);
    in.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_D));
    in.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT));
    // Ten Polls at the same rate bring the lean from 1 to about 0.5, so reversing passes through
    // upright instead of jumping. The 60 that follow are more than enough to reach -1.
    for (int i = 0; i < 10; ++i) in.Poll(s);
    EXPECT_LT(s.acceleration.x, 0.6f);
    for (int i = 0; i < 60; ++i) in.Poll(s);
    EXPECT_NEAR(s.acceleration.x, -1.0f, 1e-5f);
    // Steering keys drive only the tilt; moving the stick too would apply the same input twice.
    EXPECT_EQ(s.stick, Vec2(0, 0));
}
