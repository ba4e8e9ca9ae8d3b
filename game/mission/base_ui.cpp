#include "game/mission/base_ui.h"

#include "engine/core/engine.h"
#include "game/core/process_state.h"
#include "game/mission/mission_hud.h"
#include "game/services/ads_manager.h"
#include "game/services/analytics_events.h"

namespace game {

namespace {
constexpr char kMainMenuScene[] = "MainMenu";

// The attempt that ends here must not leak into the next one: a replayed mission counts its
// stars from 1 again, and a pause of this mission must not turn the next mission's Home into an
// abort. Runs once the events of this mission have gone out.
void EndAttempt(bool replaying) {
    UIManagerState::isPause = false;
    if (replaying) UIControllerState::LevelStar = 1;
}
}  // namespace

void BaseUI::Start() {
    soundController = engine::FindObjectOfType<SoundController>();
    uiManager = engine::FindObjectOfType<UIManager>();
}

void BaseUI::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

void BaseUI::ShowLoadingScreen() {
    if (loadingScreen) loadingScreen->SetActive(true);
    // The mission is left: a delivery countdown (or crash popup) still pending must not finish it
    // behind the overlay.
    if (!uiManager) uiManager = engine::FindObjectOfType<UIManager>();
    if (UIManager* hud = uiManager.get()) hud->CancelInvoke();
}

engine::Routine BaseUI::ReloadScene() {
    ShowLoadingScreen();
    co_await engine::WaitRealSeconds(kSceneChangeWait);
    EndAttempt(true);
    engine::SceneManager::LoadScene(engine::SceneManager::GetActiveScene().buildIndex);
}

engine::Routine BaseUI::LoadMainMenu() {
    ShowLoadingScreen();
    co_await engine::WaitRealSeconds(kSceneChangeWait);
    EndAttempt(false);
    engine::SceneManager::LoadScene(kMainMenuScene);
}

void BaseUI::Replay() {
    Click();
    engine::Time::SetTimeScale(1);
    StartCoroutine(ReloadScene());
    if (AdsManager* ads = AdsManager::Instance.get()) {
        ads->ShowBanner();
        ads->OnReplayButton();
    }
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Replay);
}

void BaseUI::Home() {
    Click();
    engine::Time::SetTimeScale(1);
    StartCoroutine(LoadMainMenu());
    if (AdsManager* ads = AdsManager::Instance.get()) {
        ads->ShowBanner();
        ads->OnHomeButton();
    }
    AnalyticsEvents::SendLevelEvents(UIManagerState::isPause ? AnalyticsEvents::AbortGameplay
                                                             : AnalyticsEvents::Home);
}

void BaseUI::Resume() {
    UIManagerState::isPause = false;
    Click();
    if (uiManager) uiManager->MainCamStatus(true);
    engine::Time::SetTimeScale(1);
    gameObject().SetActive(false);
    if (AdsManager* ads = AdsManager::Instance.get()) ads->ShowBanner();
}

void BaseUI::VehicleSettingsClicked() {
    uiManager = engine::FindObjectOfType<UIManager>();
    engine::GameObject* settings = uiManager ? uiManager->controlSettings.get() : nullptr;
    if (!settings) return;
    // Opened from the pause panel, it must draw (and take taps) above it: last among its siblings.
    engine::Transform& t = settings->transform;
    if (engine::Transform* parent = t.parent()) {
        t.SetParent(nullptr, false);
        t.SetParent(parent, false);
    }
    settings->SetActive(true);
}

}  // namespace game
