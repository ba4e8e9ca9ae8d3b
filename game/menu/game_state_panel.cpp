/*
 * Works out which lucky level is on offer and runs its one-time prize draw. Start picks the first
 * unclaimed lucky level not yet passed and unlocks the bonus button when the level-cleared screen
 * belongs to that level. bonusClick opens the prize panel, showRewardPOP draws, claims and pays,
 * and disableCongratsPanel moves on to the next lucky level. luckyIndex ties these steps together,
 * while the claim keys in the preference store outlast the visit.
 */
#include "game/menu/game_state_panel.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"

using engine::Prefs;

namespace game {

void GameStatePanel::Start() {
    setLuckyLevelStatus();
    soundController = engine::FindObjectOfType<SoundController>();
}

// Takes the first entry that is unclaimed and not below the selected level. With lucky levels 3,
// 6, 9 and level 4 selected, 3 is passed over and 6 is offered at index 1. If nothing qualifies,
// luckyIndex and the text keep their old values.
void GameStatePanel::setLuckyLevelStatus() {
    selectedLevel = UIControllerState::SelectedLevel;
    for (int i = 0; i < int(luckyLevels.size()); ++i) {
        levelStatus = Prefs::GetInt(PrefKeys::LuckyLevelStatus(i), 0);
        if (levelStatus == 0 && luckyLevels[size_t(i)] >= selectedLevel) {
            luckyIndex = i;
            currentLuckyLevel = luckyLevels[size_t(i)];
            if (ref_BonusText) ref_BonusText->text = "on Level: " + std::to_string(currentLuckyLevel);
            updateBonusStatus();
            return;
        }
    }
}

void GameStatePanel::updateBonusStatus() {
    if (!isLevelClearState) return;
    if (luckyIndex < int(luckyLevels.size()) && selectedLevel == luckyLevels[size_t(luckyIndex)]) {
        if (ref_Bonus_btn) ref_Bonus_btn->interactable = true;
        if (ref_HandPointing) ref_HandPointing->SetActive(true);
        if (ref_Locker) ref_Locker->gameObject().SetActive(false);
    }
}

// Reads the claim key anew on each call, so the answer turns false as soon as showRewardPOP has
// stored the claim, even while luckyIndex still points at that level.
bool GameStatePanel::Offered() const {
    return isLevelClearState && luckyIndex < int(luckyLevels.size()) &&
           selectedLevel == luckyLevels[size_t(luckyIndex)] &&
           Prefs::GetInt(PrefKeys::LuckyLevelStatus(luckyIndex), 0) == 0;
}

void GameStatePanel::bonusClick() {
    if (soundController) soundController->ButtonSoundPlay();
    if (ref_drawBtn) ref_drawBtn->interactable = !drawn_ && Offered();
    if (ref_congratsPanel) ref_congratsPanel->SetActive(true);
}

int GameStatePanel::PrizeOf(int n) {
    switch (n) {
        case 1: return 100;
        case 2: return 150;
        case 3: return 200;
        default: return 0;
    }
}

void GameStatePanel::showRewardPOP() {
    if (drawn_ || !Offered()) return;  // one draw per claim
    // Tested before anything is claimed, so a panel with too few pictures leaves the bonus on
    // offer.
    if (ref_inventorySprites.size() < 2) {
        engine::LogWarning("lucky bonus: {} prize pictures, nothing to draw", ref_inventorySprites.size());
        return;
    }
    luckyNo = engine::Random::Range(1, int(ref_inventorySprites.size()));
    engine::LogInfo("HELLO {}", luckyNo);
    // Draw numbers start at 1, so number 2 takes the picture at index 1 and PrizeOf(2) pays 150.
    if (ref_inventory && luckyNo >= 1 && luckyNo <= int(ref_inventorySprites.size()))
        ref_inventory->sprite = ref_inventorySprites[size_t(luckyNo - 1)];
    // The claim goes with the payout, so no later draw or visit can pay this lucky level again.
    drawn_ = true;
    if (ref_drawBtn) ref_drawBtn->interactable = false;
    Prefs::SetInt(PrefKeys::LuckyLevelStatus(luckyIndex), 1);
    if (const int prize = PrizeOf(luckyNo)) {
        if (ref_bonusMsg) ref_bonusMsg->text = "You have been awarded with " + std::to_string(prize) + " Gold";
        Constants::SetTotalCash(prize);
    }
    if (ref_congratsPanel) ref_congratsPanel->SetActive(true);
}

void GameStatePanel::disableCongratsPanel() {
    if (ref_congratsPanel) ref_congratsPanel->SetActive(false);
    if (!drawn_) return;  // closed before drawing: the bonus stays on offer
    drawn_ = false;
    // On the last lucky level the index stays put; its stored claim still makes Offered return
    // false.
    if (luckyIndex + 1 < int(luckyLevels.size())) ++luckyIndex;
    if (luckyIndex < int(luckyLevels.size())) {
        currentLuckyLevel = luckyLevels[size_t(luckyIndex)];
        if (ref_BonusText) ref_BonusText->text = "On Level: " + std::to_string(currentLuckyLevel);
    }
    if (ref_Bonus_btn) ref_Bonus_btn->interactable = false;
    if (ref_HandPointing) ref_HandPointing->SetActive(false);
    if (ref_Locker) ref_Locker->gameObject().SetActive(true);
}

void GameStatePanel::RemapRefs(const engine::CloneMap& map) {
    map.Remap(ref_HandPointing);
    map.Remap(ref_BonusText);
    map.Remap(ref_bonusMsg);
    map.Remap(ref_Bonus_btn);
    map.Remap(ref_congratsPanel);
    map.Remap(ref_Locker);
    map.Remap(ref_inventory);
    map.Remap(soundController);
    map.Remap(ref_drawBtn);
}

}  // namespace game
