/*
 * Checks the static Input queries against a ScriptedInput, the scripted device behind an
 * InputService. A test adds the service to an Engine, sets keys, touches, mouse or tilt, and runs
 * e.Frame() so that the queries see the new state. Axis ramps and one-frame edges therefore depend
 * on how many frames run between a change and a check. The last test leaves the service out.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/input/input.h"

using namespace engine;

TEST(Input, AxesRampAtThreePerSecondReturnAndSnapOnReversal) {
    Engine e;  // 1/60 s frames
    ScriptedInput& in = *e.AddService(std::make_unique<InputService>())->scripted();
    EXPECT_EQ(Input::GetAxis("Vertical"), 0.0f);
    in.SetKey(Key::W, true);
    // Ten frames at 3 per second give 10 × 3/60 = 0.5, while the raw axis skips the ramp and reads
    // 1 at once.
    for (int i = 0; i < 10; ++i) e.Frame();
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.5f, 1e-4f);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.0f);
    // Twenty more frames would take the ramp to 1.5, so the exact 1 also shows the clamp.
    for (int i = 0; i < 20; ++i) e.Frame();
    EXPECT_EQ(Input::GetAxis("Vertical"), 1.0f);
    in.SetKey(Key::W, false);
    for (int i = 0; i < 5; ++i) e.Frame();
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.75f, 1e-4f);  // gravity back to 0
    // From 0.75 the opposite key first drops the value to 0, then one frame of ramp gives -3/60 =
    // -0.05. Without the snap it would read 0.70.
    in.SetKey(Key::DownArrow, true);
    e.Frame();
    EXPECT_NEAR(Input::GetAxis("Vertical"), -0.05f, 1e-4f);  // snapped through 0

    in.SetKey(Key::LeftArrow, true);
    in.SetKey(Key::D, true);  // both directions cancel
    e.Frame();
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0.0f);
    in.SetKey(Key::LeftArrow, false);
    e.Frame();
    EXPECT_GT(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(Input::GetAxis("NoSuchAxis"), 0.0f);
}

TEST(Input, KeyAndButtonEdgesLastOneFrame) {
    Engine e;
    ScriptedInput& in = *e.AddService(std::make_unique<InputService>())->scripted();
    in.SetKey(Key::Space, true);
    in.SetKey(Key::PageUp, true);
    e.Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_TRUE(Input::GetKeyDown(Key::PageUp));
    EXPECT_TRUE(Input::anyKeyDown());
    // Space and PageUp are still held here, so the down edges must end while the held state goes
    // on.
    e.Frame();
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetKey(Key::Space));
    EXPECT_FALSE(Input::anyKeyDown());
    in.SetKey(Key::Space, false);
    e.Frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    e.Frame();
    EXPECT_FALSE(Input::GetButtonUp("Jump"));
}

TEST(Input, TouchPhasesMouseAndTilt) {
    Engine e;
    ScriptedInput& in = *e.AddService(std::make_unique<InputService>())->scripted();
    in.SetTouch(3, {100, 200});
    e.Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    e.Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    in.SetTouch(3, {110, 190});
    in.SetTouch(4, {5, 5});
    e.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(10, -10));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    in.ReleaseTouch(3);
    in.CancelTouch(4);
    // A finished touch is reported for one more frame with its last position. The order changes
    // too: canceled finger 4 now comes before ended finger 3, so an index does not identify a
    // finger between frames.
    e.Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).position, Vec2(110, 190));
    e.Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range reads as a default touch

    in.SetMouse({40, 50});
    in.SetMouseButton(0, true);
    in.SetAcceleration({0.3f, 0, -0.9f});
    e.Frame();
    EXPECT_EQ(Input::mousePosition(), Vec2(40, 50));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FLOAT_EQ(Input::acceleration().x, 0.3f);
}

TEST(Input, WithoutAServiceEverythingReadsIdle) {
    Engine e;
    e.Frame();
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_FALSE(Input::GetButton("Jump"));
    EXPECT_EQ(Input::touchCount(), 0);
}
