#pragma once
// The level picker of the menu and the owner of level progress: unlocked levels per mission
// mode and stars per level, kept in the preference store.
#include <array>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class UIController;
class SoundController;

// One level's three star objects, shown up to the stars earned.
struct Stars {
    std::string name;  // a label for the designer
    std::array<engine::Ref<engine::GameObject>, 3> totalStar;
};

class LevelSelection final : public engine::Component {
    WW_COMPONENT(LevelSelection)
public:
    static constexpr int kLevels = 10;
    static constexpr int kMaxStars = 3;

    std::vector<Stars> levelwiseStars;                          // one per level, in level order
    std::vector<engine::Ref<engine::GameObject>> levelList;     // the ten level buttons
    std::vector<engine::Sprite> LevelImgList;                   // 0..2 unlocked, 3 locked
    int LocalCounter = 0;
    // Tasks of each level of a mode, in level order; the scene fills them from the level files.
    std::vector<int> EasyModeNoOfTask, MediumModeNoOfTask, HardModeNoOfTask;
    std::vector<engine::Ref<engine::GameObject>> totalObjectivesList;  // task markers
    engine::Ref<engine::GameObject> LevelUIPanel;
    engine::Ref<UIController> uiController;
    engine::Ref<SoundController> soundController;
    engine::Ref<engine::GameObject> playBtn;

    // Level progress of the selected mission mode.
    static int GetTotalUnlockLevels();
    static void SetTotalUnlockLevels();  // after finishing SelectedLevel
    static int GetTotalStarsInEachLevel(int levelno);
    static void SetTotalStarsInEachLevel(int newVal);

    void Initialize();
    void CheckToUpdateLevelsUnlock();
    void DisableAllStars();
    void LevelsClick(int val);
    void LevelObjectiveDescription(int val);
    void PlayBtnClicked();
    void BackBtnClicked();
    engine::Routine WaitForDelay(int val);

    // Task count of a level (1 to 10) in a mission mode; 0 outside the tables.
    int NoOfTasks(int mode, int level) const;

    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(LevelSelection, PlayBtnClicked), WW_METHOD(LevelSelection, BackBtnClicked),
               WW_METHOD(LevelSelection, CheckToUpdateLevelsUnlock))

private:
    void Click();
    void ShowPicture(int level, int picture);
};

}  // namespace game
