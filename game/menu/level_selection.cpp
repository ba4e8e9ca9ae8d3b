/*
 * Keeps level progress in the preference store and draws the level picker from it. The static
 * methods work on the mode held in UIControllerState, and the two setters on its level too, so
 * that selection must be right before they are called. CheckToUpdateLevelsUnlock turns the stored
 * counts into buttons, pictures and stars, at Start and again when a mode is chosen. LevelsClick
 * records the chosen level and reveals its task markers and the play button; BackBtnClicked hides
 * them again and brings the mode buttons back.
 */
#include "game/menu/level_selection.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"
#include "game/menu/main_menu.h"

using engine::Prefs;

namespace game {

namespace {
int Mode() { return UIControllerState::SelectedMissionMode; }

void Show(const engine::Ref<engine::GameObject>& obj, bool on) {
    if (obj) obj->SetActive(on);
}
}  // namespace

// ---- level progress ----

// Level 1 of every mode is always open, whatever the store holds.
int LevelSelection::GetTotalUnlockLevels() { return Prefs::GetInt(PrefKeys::MissionMode(Mode()), 1); }

// Compares the level just finished with the stored count. With 4 levels open, finishing level 4
// stores 5 and finishing level 2 again stores nothing; level 10 returns early, so this method
// never raises the count past kLevels.
void LevelSelection::SetTotalUnlockLevels() {
    const int level = UIControllerState::SelectedLevel;
    if (level > kLevels - 1) return;  // finishing the last level unlocks nothing
    const int unlocked = GetTotalUnlockLevels();
    // Only finishing the highest unlocked level opens the next; replays unlock nothing.
    if (level == unlocked) Prefs::SetInt(PrefKeys::MissionMode(Mode()), unlocked + 1);
}

int LevelSelection::GetTotalStarsInEachLevel(int levelno) {
    return Prefs::GetInt(PrefKeys::MissionModeStars(Mode(), levelno), 0);
}

void LevelSelection::SetTotalStarsInEachLevel(int newVal) {
    const int level = UIControllerState::SelectedLevel;
    const int stored = GetTotalStarsInEachLevel(level);
    // LevelStar is the gate and newVal the amount: a run that does not beat the stored count
    // writes nothing.
    if (UIControllerState::LevelStar <= stored) return;
    // The new count adds to the stored one (1 stored + 2 earned = 3), never above three.
    Prefs::SetInt(PrefKeys::MissionModeStars(Mode(), level), std::min(kMaxStars, stored + newVal));
}

// ---- the picker ----

void LevelSelection::Start() {
    Initialize();
    CheckToUpdateLevelsUnlock();
    uiController = engine::FindObjectOfType<UIController>();
    soundController = engine::FindObjectOfType<SoundController>();
}

// Writes the default 1 just where the key is missing, so calling it again, as Start does through
// CheckToUpdateLevelsUnlock, leaves progress alone.
void LevelSelection::Initialize() {
    const std::string key = PrefKeys::MissionMode(Mode());
    if (!Prefs::HasKey(key)) Prefs::SetInt(key, 1);
}

void LevelSelection::ShowPicture(int level, int picture) {
    if (level >= int(levelList.size()) || !levelList[size_t(level)]) return;
    auto* image = levelList[size_t(level)]->GetComponent<engine::Image>();
    if (!image) return;
    if (picture >= 0 && picture < int(LevelImgList.size())) {
        image->sprite = LevelImgList[size_t(picture)];
    } else {
        engine::LogWarning("LevelSelection: no level picture {} ({} given)", picture, LevelImgList.size());
    }
}

void LevelSelection::CheckToUpdateLevelsUnlock() {
    Initialize();
    const int buttons = std::min<int>(kLevels, int(levelList.size()));
    // The buttons are locked first because the same ones serve all modes: a switch from a mode
    // with 6 open levels to one with 2 must close levels 3 to 6 again.
    for (int i = 0; i < buttons; ++i) {
        if (!levelList[size_t(i)]) continue;
        if (auto* b = levelList[size_t(i)]->GetComponent<engine::Button>()) b->interactable = false;
        ShowPicture(i, 3);
    }

    int unlocked = GetTotalUnlockLevels();
    // Bounds the count for drawing, so the loop below cannot index past levelList; the stored
    // value is not rewritten.
    if (unlocked < 0 || unlocked > buttons) {
        engine::LogWarning("LevelSelection: stored unlock count {} of mode {} is out of range; showing {}",
                           unlocked, Mode(), std::clamp(unlocked, 0, buttons));
        unlocked = std::clamp(unlocked, 0, buttons);
    }
    DisableAllStars();
    LocalCounter = 0;
    for (int i = 0; i < unlocked; ++i) {
        ShowPicture(i, LocalCounter);
        if (levelList[size_t(i)]) {
            if (auto* b = levelList[size_t(i)]->GetComponent<engine::Button>()) b->interactable = true;
            if (auto* image = levelList[size_t(i)]->GetComponent<engine::Image>()) image->SetNativeSize();
        }
        // Open levels cycle through pictures 0, 1 and 2, so level 4 gets picture 0 again, and
        // picture 3 is left to the locked ones.
        LocalCounter = (LocalCounter + 1) % 3;

        // Stars are stored by level number from 1, hence the i + 1 below, while the lists count
        // from 0.
        if (i >= int(levelwiseStars.size())) continue;
        const int stars = std::clamp(GetTotalStarsInEachLevel(i + 1), 0, kMaxStars);
        for (int s = 0; s < stars; ++s) Show(levelwiseStars[size_t(i)].totalStar[size_t(s)], true);
    }
}

void LevelSelection::DisableAllStars() {
    const int levels = std::min<int>(kLevels, int(levelwiseStars.size()));
    for (int i = 0; i < levels; ++i)
        for (auto& star : levelwiseStars[size_t(i)].totalStar) Show(star, false);
}

int LevelSelection::NoOfTasks(int mode, int level) const {
    const std::vector<int>* table = mode == 1   ? &EasyModeNoOfTask
                                    : mode == 2 ? &MediumModeNoOfTask
                                    : mode == 3 ? &HardModeNoOfTask
                                                : nullptr;
    if (!table || level < 1 || level > int(table->size())) return 0;
    return (*table)[size_t(level - 1)];
}

void LevelSelection::LevelObjectiveDescription(int val) {
    const int n = NoOfTasks(Mode(), val);
    for (auto& marker : totalObjectivesList) Show(marker, false);
    // With more tasks than markers, all markers show; a level outside the tables has 0 tasks and
    // shows none.
    const int shown = std::min<int>(n, int(totalObjectivesList.size()));
    for (int i = 0; i < shown; ++i) Show(totalObjectivesList[size_t(i)], true);
}

void LevelSelection::LevelsClick(int val) {
    LevelObjectiveDescription(val);
    UIControllerState::SelectedLevel = val;
    Show(playBtn, true);
    Click();
}

void LevelSelection::PlayBtnClicked() { Click(); }

void LevelSelection::BackBtnClicked() {
    // The markers disappear about 0.1 seconds later, and 0 is the argument that makes the routine
    // hide them.
    StartCoroutine(WaitForDelay(0));
    if (LevelUIPanel) {
        engine::Transform& t = LevelUIPanel->transform;
        t.SetLocalPosition({440.0f, t.localPosition().y, 0.0f});  // the panel's parked place, off to the right
    }
    if (uiController) uiController->PlayTweenAnim(2);
    Show(playBtn, false);
    Click();
}

engine::Routine LevelSelection::WaitForDelay(int val) {
    co_await engine::WaitSeconds(0.1);
    if (val == 0)
        for (auto& marker : totalObjectivesList) Show(marker, false);
}

void LevelSelection::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

void LevelSelection::RemapRefs(const engine::CloneMap& map) {
    for (auto& s : levelwiseStars)
        for (auto& star : s.totalStar) map.Remap(star);
    for (auto& l : levelList) map.Remap(l);
    for (auto& m : totalObjectivesList) map.Remap(m);
    map.Remap(LevelUIPanel);
    map.Remap(uiController);
    map.Remap(soundController);
    map.Remap(playBtn);
}

}  // namespace game
