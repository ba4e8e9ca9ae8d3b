#pragma once
// The menu's main screen: cash and score, the mission-mode buttons, the social links, the
// free-cash popup, and the process-wide selection the mission reads.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"

namespace game {

class LevelSelection;
class SoundController;

// SelectedMissionMode, SelectedLevel and LevelStar come from UIControllerState.
class UIController final : public engine::Component, public UIControllerState {
    WW_COMPONENT(UIController)
public:
    engine::Ref<engine::Text> totalCash;
    engine::Ref<engine::Text> totalScore;
    // Forward brings the mission-mode buttons in, reverse moves them out.
    std::vector<engine::Ref<engine::TweenPosition>> missionModeAnim;
    engine::Ref<LevelSelection> levelSelection;
    engine::Ref<SoundController> soundController;
    engine::Ref<engine::GameObject> freeCash;  // popup template
    engine::Ref<engine::GameObject> PopUpObj;  // the open popup, empty once destroyed

    void UpdateTotalCashUI();
    void TotalScoreUIUpdate();
    void PressedMissionMode(int val);
    void PlayTweenAnim(int animMode);  // 1 moves the buttons out, anything else brings them in
    void SocialMediaBtnClicked(const std::string& socialMedia);
    void ExitBtnClicked();
    void SettingBtnClicked();
    void DailyBonusBtnClicked();
    void PlayBtnClicked();
    void FreeCashBtnClicked();
    void PopUpShow(engine::GameObject& popUpTemplate);

    // The stored quit time: 100 ns ticks since 1 January of year 1 (UTC), top bit marking a
    // local time, as signed decimal text.
    static std::string NowDateText();

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(UIController, UpdateTotalCashUI), WW_METHOD(UIController, ExitBtnClicked),
               WW_METHOD(UIController, SettingBtnClicked), WW_METHOD(UIController, DailyBonusBtnClicked),
               WW_METHOD(UIController, PlayBtnClicked), WW_METHOD(UIController, FreeCashBtnClicked))

private:
    void Click();
    void WriteQuitTime();
    bool quitTimeWritten_ = false;
};

}  // namespace game
