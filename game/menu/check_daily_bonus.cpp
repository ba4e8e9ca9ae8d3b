/*
 * Start makes the due check once and, when it passes, schedules the popup and its reward button.
 * Two stored values carry the state between visits: IsRewardDue reads the login time,
 * CurrentGiftStatus the day index, and RewardCollected moves both on. RewardCollected does not
 * look at due_, so its caller has to call it once per due day.
 */
#include "game/menu/check_daily_bonus.h"

#include <chrono>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/wall_clock.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "game/menu/daily_bonus_ui_controller.h"
#include "game/menu/main_menu.h"

using engine::Prefs;

namespace game {

void CheckDailyBonuns::Awake() {
    if (DailyBonus) refDailyBonusUIController = DailyBonus->GetComponent<DailyBonusUiController>();
}

void CheckDailyBonuns::Start() {
    due_ = IsRewardDue();
    if (due_) {
        // The popup has to become active first: its Awake finds this checker, and
        // ActiveRewardImage returns early without it.
        Invoke("ShowDailyBonusPopUp", kPopUpDelay);
        Invoke("ShowRewardButton", kPopUpDelay);
    }
    uiController = engine::FindObjectOfType<UIController>();
}

bool CheckDailyBonuns::IsRewardDue() {
    const engine::LocalTime now = engine::WallClock::Now();
    // RewardCollected writes this key, so until the first collection each visit counts as due.
    if (!Prefs::HasKey(PrefKeys::HasLogin)) {
        ResetTime();
        return true;
    }
    const std::string stored = Prefs::GetString(PrefKeys::LoginDayTime);
    const auto since = engine::ParseIso8601(stored);
    if (!since) {
        engine::LogWarning("daily bonus: the stored login time \"{}\" cannot be read; the next reward is due "
                           "24 hours from now",
                           stored);
        ResetTime();
        return false;
    }
    // Moments, not wall times: a zone or daylight-saving change neither gives nor takes an hour.
    const std::chrono::duration<double, std::ratio<3600>> elapsed = now.instant - since->instant;
    return elapsed.count() > kDueAfterHours;  // a clock set back gives a negative span: not due
}

void CheckDailyBonuns::ShowDailyBonusPopUp() {
    if (DailyBonus) DailyBonus->SetActive(true);
}

void CheckDailyBonuns::ShowRewardButton() {
    if (refDailyBonusUIController) refDailyBonusUIController->ActiveRewardImage();
}

int CheckDailyBonuns::CurrentGiftStatus() {
    int g = Prefs::GetInt(PrefKeys::CurrentGiftCollected, 0);
    if (g < 0 || g >= kDays) {
        engine::LogWarning("daily bonus: stored day {} is outside 0 to {}; starting the cycle at day 1", g, kDays - 1);
        g = 0;
    }
    engine::LogInfo("current gift status is : {}", g);
    return g;
}

void CheckDailyBonuns::RewardCollected(int reward) {
    // IsRewardDue tests whether the key exists and not its value, so 0 will do.
    Prefs::SetInt(PrefKeys::HasLogin, 0);
    const int g = CurrentGiftStatus();
    Prefs::SetInt(PrefKeys::CurrentGiftCollected, g + 1);
    Prefs::AddInt(PrefKeys::TotalCash, reward);  // straight onto the balance, no floor
    // With g = 5 the index 6 stays stored, since 5 > 5 is false; with g = 6 the 7 just written is
    // replaced by 0.
    if (g > kDays - 2) Prefs::SetInt(PrefKeys::CurrentGiftCollected, 0);  // day 7 taken: day 1 next
    ResetTime();
    if (uiController) uiController->UpdateTotalCashUI();
}

void CheckDailyBonuns::ResetTime() {
    Prefs::SetString(PrefKeys::LoginDayTime, engine::ToIso8601(engine::WallClock::Now()));
}

void CheckDailyBonuns::RemapRefs(const engine::CloneMap& map) {
    map.Remap(DailyBonus);
    map.Remap(refDailyBonusUIController);
    map.Remap(uiController);
}

}  // namespace game
