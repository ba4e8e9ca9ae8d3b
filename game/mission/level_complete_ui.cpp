/*
 * Settles a finished level when the panel starts: adds the no-crash star, stores the unlock and
 * the star count, reports the event, then works out and pays the bonuses. All of that is done
 * before the optional count-up advances past its first frame, so the coroutine only animates
 * labels.
 */
#include "game/mission/level_complete_ui.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/engine.h"
#include "game/core/constants.h"
#include "game/core/process_state.h"
#include "game/menu/level_selection.h"
#include "game/services/analytics_events.h"

namespace game {

namespace {
const engine::Color kStarEarned{1.0f, 0.82f, 0.2f, 1.0f};
const engine::Color kStarMissed{0.35f, 0.35f, 0.4f, 0.6f};

void Show(const engine::Ref<engine::Text>& label, int value) {
    if (label) label->text = std::to_string(value);
}
}  // namespace

void LevelCompleteUI::Start() {
    if (!UIManagerState::isPlayerDieOnce) UIControllerState::LevelStar += 1;  // the no-crash star

    LevelSelection::SetTotalUnlockLevels();
    // The stored count only goes up: a replay that earns 1 star after an earlier 3 leaves the 3 in
    // place. The no-crash star has to be added before this comparison.
    if (LevelSelection::GetTotalStarsInEachLevel(UIControllerState::SelectedLevel) < UIControllerState::LevelStar)
        LevelSelection::SetTotalStarsInEachLevel(UIControllerState::LevelStar);

    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Complete);
    UpdateUI();
    ShowStars();
}

void LevelCompleteUI::UpdateUI() {
    levelBonus = kLevelBonus;
    starBonus = UIManagerState::isStarCollect ? kStarBonus : 0;
    ringBonus = kRingBonus * UIManagerState::RingCrossingCounter;
    // With a star collected and 4 rings crossed this is 100 + 50 + 20 = 170.
    totalBonus = levelBonus + starBonus + ringBonus;

    Show(levelBonus_lbl, levelBonus);
    Show(starCollectBonus_lbl, starBonus);
    Show(ringBonus_lbl, ringBonus);
    Show(totalBonus_lbl, totalBonus);

    Constants::SetTotalCash(totalBonus);

    // The balance is already paid; the lines only catch up on screen.
    if (countUpSeconds > 0.0f) StartCoroutine(CountUp());
}

void LevelCompleteUI::ShowStars() {
    // With 2 earned, pictures 0 and 1 get the bright colour and the others the dim one.
    const int earned = std::clamp(UIControllerState::LevelStar, 0, LevelSelection::kMaxStars);
    for (size_t i = 0; i < starImages.size(); ++i)
        if (starImages[i]) starImages[i]->color = int(i) < earned ? kStarEarned : kStarMissed;
}

engine::Routine LevelCompleteUI::CountUp() {
    const std::array<std::pair<engine::Ref<engine::Text>, int>, 4> lines{{
        {levelBonus_lbl, levelBonus},
        {starCollectBonus_lbl, starBonus},
        {ringBonus_lbl, ringBonus},
        {totalBonus_lbl, totalBonus},
    }};
    // The lines count one after another, so those waiting their turn must not show their result
    // yet.
    for (auto& [label, value] : lines) Show(label, 0);
    for (auto& [label, value] : lines) {
        // Real time: the screen counts the same whatever the time scale is.
        for (float t = 0.0f; t < countUpSeconds; t += engine::Time::unscaledDeltaTime()) {
            // Halfway through its time a value of 100 reads 50; the cast drops the fraction.
            Show(label, int(float(value) * (t / countUpSeconds)));
            co_await engine::NextFrame();
        }
        // The loop stops without drawing the end of the count, so the exact value is written here.
        Show(label, value);
    }
}

void LevelCompleteUI::NextPressed() {
    engine::Time::SetTimeScale(1);
    Home();
}

void LevelCompleteUI::RemapRefs(const engine::CloneMap& map) {
    BaseUI::RemapRefs(map);
    map.Remap(levelBonus_lbl);
    map.Remap(starCollectBonus_lbl);
    map.Remap(ringBonus_lbl);
    map.Remap(totalBonus_lbl);
    for (auto& s : starImages) map.Remap(s);
}

}  // namespace game
