#include "game/core/quit_ui_controller.h"

#include "engine/core/engine.h"
#include "engine/platform/platform.h"

namespace game {

void QuitUIController::Start() { soundController = engine::FindObjectOfType<SoundController>(); }

// A scene without a sound controller still has to quit; the click is skipped.
void QuitUIController::Click() {
    if (soundController) soundController->ButtonSoundPlay();
    else engine::LogWarning("QuitUIController: no sound controller; click skipped");
}

void QuitUIController::YesPressed() {
    Click();
    engine::Application::Quit();
}

void QuitUIController::NoPressed() {
    Click();
    engine::Resources::UnloadUnusedAssets();
}

}  // namespace game
