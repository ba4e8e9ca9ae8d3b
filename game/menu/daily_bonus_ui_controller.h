#pragma once
// The daily bonus popup: seven day buttons with their amounts and collected marks, the one due
// day usable, and the payout with a coin burst and the coin sound. Opened any other way while no
// reward is due, it only shows the week.
//
// Each day button's first child is its collected mark, its second carries the amount text.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class CheckDailyBonuns;

class DailyBonusUiController final : public engine::Component {
    WW_COMPONENT(DailyBonusUiController)
public:
    static constexpr float kEffectSeconds = 2.0f;

    engine::Ref<CheckDailyBonuns> refCheckDailyBonus;
    std::vector<engine::Ref<engine::Button>> RewardImages;  // day 1 first
    std::vector<int> RewardAmount;                          // cash of each day
    engine::Ref<engine::GameObject> CoinsEffect;            // template of the coin burst
    engine::AudioClipPtr CoinSound;

    void ActiveRewardImage();
    void RewardCollected_Day1() { Collect(0); }
    void RewardCollected_Day2() { Collect(1); }
    void RewardCollected_Day3() { Collect(2); }
    void RewardCollected_Day4() { Collect(3); }
    void RewardCollected_Day5() { Collect(4); }
    void RewardCollected_Day6() { Collect(5); }
    void RewardCollected_Day7() { Collect(6); }
    void ShowCoins_Effect_And_Sound(int id);
    void ClosePress();

    void Awake() override;  // the set-up, when the popup first becomes active
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(DailyBonusUiController, ActiveRewardImage),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day1),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day2),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day3),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day4),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day5),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day6),
               WW_METHOD(DailyBonusUiController, RewardCollected_Day7),
               WW_METHOD(DailyBonusUiController, ClosePress))

private:
    void Collect(int day);
    engine::Button* Day(int day) const;
    static void ShowMark(engine::Button* b, bool on);
};

}  // namespace game
