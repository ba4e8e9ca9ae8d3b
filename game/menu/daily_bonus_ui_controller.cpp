/*
 * Awake locks the day buttons, writes their amounts and marks the days already taken;
 * ActiveRewardImage then unlocks the button of the stored day. A click ends in Collect, which pays
 * through the checker, marks the day and plays the effect. The button's interactable flag links
 * these steps and admits one payout per unlock.
 */
#include "game/menu/daily_bonus_ui_controller.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/constants.h"
#include "game/menu/check_daily_bonus.h"

namespace game {

// Gives null for a day outside the list as well as for an empty slot, so callers need a single
// test.
engine::Button* DailyBonusUiController::Day(int day) const {
    if (day < 0 || day >= int(RewardImages.size())) return nullptr;
    return RewardImages[size_t(day)].get();
}

void DailyBonusUiController::ShowMark(engine::Button* b, bool on) {
    if (!b) return;
    if (engine::Transform* mark = b->transform().GetChild(0)) mark->gameObject().SetActive(on);
}

void DailyBonusUiController::Awake() {
    refCheckDailyBonus = engine::FindObjectOfType<CheckDailyBonuns>();
    if (!refCheckDailyBonus) return;
    const int g = refCheckDailyBonus->CurrentGiftStatus();
    for (int d = 0; d < int(RewardImages.size()); ++d) {
        engine::Button* b = Day(d);
        if (!b) continue;
        b->interactable = false;
        if (engine::Transform* label = b->transform().GetChild(1))
            if (auto* t = label->gameObject().GetComponentInChildren<engine::Text>(true))
                t->text = "X" + std::to_string(d < int(RewardAmount.size()) ? RewardAmount[size_t(d)] : 0);
        // With g = 2 the first two days are marked; after a full cycle g is 0 and no day is.
        ShowMark(b, d < g);
    }
}

void DailyBonusUiController::ActiveRewardImage() {
    if (!refCheckDailyBonus) return;
    // The stored index moves on with a collection, so a call after that would unlock the following
    // day; call this only while a reward is due.
    if (engine::Button* b = Day(refCheckDailyBonus->CurrentGiftStatus())) b->interactable = true;
}

void DailyBonusUiController::Collect(int day) {
    engine::Button* b = Day(day);
    // Only the due day's button is usable, and only until it is taken.
    if (!refCheckDailyBonus || !b || !b->interactable || day >= int(RewardAmount.size())) return;
    // Cleared before the payout, so a repeated click fails the test above.
    b->interactable = false;
    refCheckDailyBonus->RewardCollected(RewardAmount[size_t(day)]);
    ShowMark(b, true);
    ShowCoins_Effect_And_Sound(day);
}

void DailyBonusUiController::ShowCoins_Effect_And_Sound(int id) {
    engine::Button* b = Day(id);
    if (CoinsEffect && b) {
        engine::GameObject* fx = engine::Instantiate(*CoinsEffect, &b->gameObject(), false);
        // Only x and y are centred; the instance keeps its own depth.
        const float z = fx->transform.localPosition().z;
        fx->transform.SetLocalPosition({0, 0, z});  // on the button
        engine::Destroy(fx, kEffectSeconds);
    }
    // The popup's own source plays at the listener, at full volume; muted with the game's sound.
    if (CoinSound && Constants::isSoundOn())
        if (auto* source = gameObject().GetComponent<engine::AudioSource>()) source->PlayOneShot(CoinSound, 1.0f);
    engine::LogInfo("particle has been shown");
}

void DailyBonusUiController::ClosePress() { gameObject().SetActive(false); }

void DailyBonusUiController::RemapRefs(const engine::CloneMap& map) {
    map.Remap(refCheckDailyBonus);
    for (auto& b : RewardImages) map.Remap(b);
    map.Remap(CoinsEffect);
}

}  // namespace game
