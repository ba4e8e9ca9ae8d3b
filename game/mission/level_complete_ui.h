#pragma once
// The level-complete screen: records the level's stars and the unlock of the next level,
// reports the completion and pays the bonuses, once, when the panel is first shown.
#include <vector>

#include "engine/ui/ui.h"
#include "game/mission/base_ui.h"

namespace game {

class LevelCompleteUI final : public BaseUI {
    WW_COMPONENT(LevelCompleteUI)
public:
    static constexpr int kLevelBonus = 100;
    static constexpr int kStarBonus = 50;  // however many stars were picked up
    static constexpr int kRingBonus = 5;   // per green ring crossed

    engine::Ref<engine::Text> levelBonus_lbl;
    engine::Ref<engine::Text> starCollectBonus_lbl;
    engine::Ref<engine::Text> ringBonus_lbl;
    engine::Ref<engine::Text> totalBonus_lbl;

    int levelBonus = 0;
    int starBonus = 0;
    int ringBonus = 0;
    int totalBonus = 0;

    // Presentation, set by the scene: the star pictures of the attempt (shown up to its stars,
    // the rest dimmed) and how long each bonus line takes to count up (0 shows it at once).
    // The numbers paid never depend on either.
    std::vector<engine::Ref<engine::Image>> starImages;
    float countUpSeconds = 0.0f;

    void Start() override;  // replaces the shared start-up: no click on Home
    void UpdateUI();
    void NextPressed();

    WW_METHODS(WW_BASE_UI_METHODS(LevelCompleteUI), WW_METHOD(LevelCompleteUI, NextPressed),
               WW_METHOD(LevelCompleteUI, UpdateUI))

    void RemapRefs(const engine::CloneMap& map) override;

private:
    void ShowStars();
    engine::Routine CountUp();
};

}  // namespace game
