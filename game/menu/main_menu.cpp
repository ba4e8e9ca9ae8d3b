/*
 * Runs the main menu screen: it shows cash and score, starts the music and banner, passes the
 * chosen mission mode on to the level picker and stamps the quit time. Start looks up the level
 * picker and sound controller that later clicks use, and each use copes with their absence. Cash
 * is redrawn on each Update, so a popup payout appears with no message from the popup. The quit
 * stamp comes from LateUpdate or OnDestroy, whichever sees the quit request first.
 */
#include "game/menu/main_menu.h"

#include <chrono>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/sound_controller.h"
#include "game/menu/level_selection.h"
#include "game/services/ads_manager.h"

namespace game {

void UIController::Start() {
    UpdateTotalCashUI();
    levelSelection = engine::FindObjectOfType<LevelSelection>();
    soundController = engine::FindObjectOfType<SoundController>();
    if (soundController) soundController->MenuMusicPlay();
    TotalScoreUIUpdate();
    // A new visit to the menu clears the stored died-once flag the mission start reads.
    engine::Prefs::SetInt(PrefKeys::IsPlayerDieOnce, 0);
    if (auto* ads = AdsManager::Instance.get()) {
        ads->SetCanvas(&gameObject());
        ads->ShowBanner();
    }
}

void UIController::Update() { UpdateTotalCashUI(); }

void UIController::LateUpdate() {
    if (engine::Engine::Current().quitRequested()) WriteQuitTime();
}

// Covers a quit in which this component is destroyed before its LateUpdate sees the request.
// HasCurrent is tested first, so Current is not asked for when no engine is there.
void UIController::OnDestroy() {
    if (engine::Engine::HasCurrent() && engine::Engine::Current().quitRequested()) WriteQuitTime();
}

void UIController::UpdateTotalCashUI() {
    if (totalCash) totalCash->text = std::to_string(Constants::GetTotalCash());
}

void UIController::TotalScoreUIUpdate() {
    if (totalScore) totalScore->text = std::to_string(Constants::GetTotalScore());
}

void UIController::PressedMissionMode(int val) {
    // Must be set before the picker refreshes, since CheckToUpdateLevelsUnlock reads the mode from
    // this shared state; the other way round it would draw the previous mode's progress.
    SelectedMissionMode = val;
    PlayTweenAnim(1);
    if (levelSelection) levelSelection->CheckToUpdateLevelsUnlock();
    Click();
    engine::LogInfo("SelectedMissionMode {}", val);
}

void UIController::PlayTweenAnim(int animMode) {
    for (auto& tween : missionModeAnim) {
        if (!tween) continue;
        if (animMode == 1)
            tween->PlayReverse();
        else
            tween->PlayForward();
    }
}

void UIController::SocialMediaBtnClicked(const std::string& socialMedia) {
    // Other names, including ones with different capitals, end here silently; a known name with no
    // page gets the warning below.
    if (socialMedia != "facebook" && socialMedia != "youtube" && socialMedia != "discord") return;
    const std::string url = engine::BuildSettings::Current().SocialPage(socialMedia);
    if (url.empty()) {
        engine::LogWarning("No {} page is configured for this build", socialMedia);
        return;
    }
    engine::Platform::OpenURL(url);
}

void UIController::ExitBtnClicked() {
    Click();
    if (auto* ads = AdsManager::Instance.get()) {
        ads->OnExitScreen();
        ads->SetEvent("ExitButton");
    }
}

void UIController::SettingBtnClicked() {
    Click();
    if (auto* ads = AdsManager::Instance.get()) {
        ads->SetEvent("SettingsButton");
        ads->OnSettingsScreen();
    }
}

void UIController::DailyBonusBtnClicked() { Click(); }
void UIController::PlayBtnClicked() { Click(); }

void UIController::FreeCashBtnClicked() {
    Click();
    // An open popup blocks a second one here; PopUpShow itself does not check and would replace
    // the reference.
    if (!PopUpObj && freeCash) PopUpShow(*freeCash);
}

void UIController::PopUpShow(engine::GameObject& popUpTemplate) {
    // Keeps the template's layout inside the menu rather than its world placement.
    PopUpObj = engine::Instantiate(popUpTemplate, &gameObject(), false);
}

std::string UIController::NowDateText() {
    using namespace std::chrono;
    constexpr int64_t kTicksToUnixEpoch = 621355968000000000LL;  // 0001-01-01 to 1970-01-01
    constexpr uint64_t kLocalKind = 0x8000000000000000ULL;
    const int64_t sinceEpoch =
        duration_cast<nanoseconds>(engine::WallClock::Now().instant.time_since_epoch()).count() / 100;
    // Dividing nanoseconds by 100 gave ticks. At the Unix epoch sinceEpoch is 0, and setting the
    // top bit of 621355968000000000 makes the signed result -8602016068854775808, so the stored
    // text begins with a minus sign.
    const uint64_t bits = uint64_t(kTicksToUnixEpoch + sinceEpoch) | kLocalKind;
    return std::to_string(static_cast<int64_t>(bits));
}

void UIController::WriteQuitTime() {
    if (quitTimeWritten_) return;
    quitTimeWritten_ = true;
    engine::Prefs::SetString(PrefKeys::NowDate, NowDateText());
}

void UIController::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

void UIController::RemapRefs(const engine::CloneMap& map) {
    map.Remap(totalCash);
    map.Remap(totalScore);
    for (auto& t : missionModeAnim) map.Remap(t);
    map.Remap(levelSelection);
    map.Remap(soundController);
    map.Remap(freeCash);
    map.Remap(PopUpObj);
}

}  // namespace game
