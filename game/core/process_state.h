#pragma once

namespace game {

// Process-wide selection and attempt state: lives for the whole run, never persisted, not
// touched by scene loads.
//
// The fields belong to the menu's UIController and the mission HUD's UIManager. Those classes
// live in higher layers (game/menu, game/mission) and derive from the holders below:
//     class UIController : public engine::Component, public UIControllerState { ... };
// so UIController::SelectedLevel and UIControllerState::SelectedLevel are the same variable.
// Code in this layer (the loading screen) uses the holder names.
// SoundController::objCreated is declared with its class (game/core/sound_controller.h).

struct UIControllerState {
    inline static int SelectedMissionMode = 1;  // 1 to 3
    inline static int SelectedLevel = 1;        // 1 to 10
    inline static int LevelStar = 1;            // stars of the current attempt
};

struct UIManagerState {
    inline static bool isPlayerDieOnce = false;
    inline static bool isStarCollect = false;
    inline static int RingCrossingCounter = 0;
    inline static bool isPause = false;
};

// Puts every process-wide static back to its start value, as in a fresh process. For tests.
void ResetProcessState();

// Higher layers add the reset of their own statics (a facade's Instance, ...). Registering the
// same function twice runs it once.
void AddProcessStateReset(void (*reset)());

}  // namespace game
