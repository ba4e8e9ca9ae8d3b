/*
 * Starts the menu music, then turns the first tap into a load of the menu; isSceneClicked makes
 * later taps return early until Start clears it.
 */
#include "game/core/splash_ui.h"

#include "engine/core/engine.h"

namespace game {

void SplashUI::Start() {
    soundController = engine::FindObjectOfType<SoundController>();
    if (soundController) soundController->MenuMusicPlay();
    isSceneClicked = false;
}

void SplashUI::SceneChange() {
    if (isSceneClicked) return;
    engine::SceneManager::LoadScene("MainMenu");
    for (auto& obj : hideObj)
        if (obj) obj->SetActive(false);
    if (Loading_txt) Loading_txt->text = "Loading...";
    isSceneClicked = true;
}

}  // namespace game
