#pragma once
// The daily bonus checker of the menu scene: decides once per visit whether the next reward of
// the seven-day cycle is due, opens the popup when it is, and pays a collected reward.
//
// The reference time is stored as ISO 8601 text with its UTC offset ("2026-12-25T09:30:00+01:00"),
// so it reads back after the device's language or regional format changes. A stored value that
// cannot be read is logged and replaced by now: the next reward is due 24 hours later instead of
// never.
#include "engine/core/object.h"

namespace game {

class DailyBonusUiController;
class UIController;

class CheckDailyBonuns final : public engine::Component {
    WW_COMPONENT(CheckDailyBonuns)
public:
    static constexpr int kDays = 7;
    static constexpr double kDueAfterHours = 24.0;  // strictly more than this since the last collection
    static constexpr float kPopUpDelay = 1.0f;      // scaled seconds after the menu starts

    engine::Ref<engine::GameObject> DailyBonus;  // the popup
    engine::Ref<DailyBonusUiController> refDailyBonusUIController;
    engine::Ref<UIController> uiController;

    void ShowDailyBonusPopUp();
    void ShowRewardButton();
    // "CurrentGiftCollected": the next day's index, 0 to 6; a stored value outside that reads as 0
    // (logged).
    int CurrentGiftStatus();
    void RewardCollected(int reward);
    void ResetTime();  // "LoginDayTime" = now

    // What this visit's due check decided.
    bool rewardDue() const { return due_; }

    void Awake() override;
    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(CheckDailyBonuns, ShowDailyBonusPopUp), WW_METHOD(CheckDailyBonuns, ShowRewardButton))

private:
    bool IsRewardDue();
    bool due_ = false;
};

}  // namespace game
