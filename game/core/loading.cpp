/*
 * Fills a bar by counting frames, not by measuring loading work, then asks for the GamePlay scene.
 * OnEnable arms isProgBarStart, Update advances the bar while it is armed, and both ways to the
 * load disarm it first so later frames don't ask again.
 */
#include "game/core/loading.h"

#include <string>

#include "engine/core/engine.h"
#include "game/core/ads_link.h"
#include "game/core/process_state.h"

namespace game {

void Loading::OnEnable() { isProgBarStart = true; }

void Loading::Start() {
    soundController = engine::FindObjectOfType<SoundController>();
    if (levelNo) levelNo->text = "level # " + std::to_string(UIControllerState::SelectedLevel);
}

void Loading::Update() {
    if (!isProgBarStart) return;
    // With no bar to fill, the end condition could never be met, so the scene loads at once.
    if (!ProgressBarSlider) {
        engine::LogWarning("Loading: no progress bar; loading GamePlay now");
        isProgBarStart = false;
        engine::SceneManager::LoadScene("GamePlay");
        return;
    }
    if (ProgressBarSlider->fillAmount() > 1.0f) return;
    ProgressBarSlider->SetFillAmount(ProgressBarSlider->fillAmount() + kStep);
    // A hundred float steps of 0.01 land a hair under 1; that still counts as a full bar.
    if (ProgressBarSlider->fillAmount() >= 1.0f - kStep * 0.01f) {
        isProgBarStart = false;
        engine::SceneManager::LoadScene("GamePlay");
    }
}

void Loading::ContinueBtnClicked() {
    if (soundController) soundController->ButtonSoundPlay();
    if (AdsFacadeLink* ads = AdsFacadeLink::Instance()) {
        ads->OnLoading();
        ads->ShowBanner();
    }
}

}  // namespace game
