#pragma once
// UIManager: the mission's heads-up display and referee. It names the bay to drive to, runs the
// timer of the task in progress, ends each task (freeing the car, resetting the bay, handing out
// the next task), opens the delivery point after the last one, and switches to the pause,
// crash, game-over and level-complete panels.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/core/process_state.h"

namespace engine {
class Text;
class TweenPosition;
}  // namespace engine

namespace game {

class LevelManager;
class PlayerController;
class SoundController;
class VehicleCamera;

class UIManager final : public engine::Component, public UIManagerState {
    WW_COMPONENT(UIManager)
public:
    UIManager();

    engine::Ref<engine::GameObject> gameOver, levelComplete, pause;
    engine::Ref<engine::GameObject> controlSettings;  // also the first mission's controls popup
    engine::Ref<engine::GameObject> taskTimerPanel;
    engine::Ref<engine::Text> gameTotalTask_txt;  // the current instruction
    engine::Ref<engine::Text> eachTaskTimer_txt;
    bool istasktimerStart = false;
    float localtasktimer = 0.0f;  // seconds left in the task
    engine::Ref<LevelManager> levelManager;
    engine::Ref<VehicleCamera> vehicleCamera;
    engine::Ref<SoundController> soundController;
    engine::Ref<PlayerController> playerController;
    engine::Ref<engine::GameObject> VehicleControlsPanel;  // hidden while a task runs
    engine::Ref<engine::TweenPosition> taskDesPanel;       // slides in forward, out in reverse
    engine::Ref<engine::Text> msgTaskDoing;
    engine::Ref<engine::GameObject> crashedImg;
    std::vector<std::string> TaskDescriptionList;   // while task i runs
    std::vector<std::string> TaskDescriptionList2;  // the instruction that sends the player to task i
    bool isGameOver = false;
    engine::Ref<engine::GameObject> crashPopUp;
    engine::Ref<engine::GameObject> mainCam;
    engine::Ref<engine::GameObject> vehiclesBtn;
    int counterOfTaskDone = -1;

    static constexpr const char* kDeliverText = "Deliver Car To The Customer";
    static constexpr const char* kTaskCompletedText = "Task Completed!";

    // "{0:D2}h:{1:D2}m:{2:D2}s" of the whole hours, minutes and seconds in `seconds`.
    static std::string FormatTimer(float seconds);

    void Awake() override;
    void Start() override;
    void Update() override;

    void TaskTimerShow();
    void SkipToContinueClick();
    void UIGameTotalTask();
    void PopUpShow_TaskDesciptionPanel(int val, const std::string& des);
    void VideoPopUpDelay();
    void WatchVideoPopUpShow();
    void DelayPopUpShow(const std::string& val, float timeVal);
    void GameOver();
    void LevelComplete();
    void GamePause();
    void MainCamStatus(bool val);
    void InstantiatePopUp(engine::GameObject* obj);
    void ControlsSettingsPopUp();

    WW_METHODS(WW_METHOD(UIManager, LevelComplete), WW_METHOD(UIManager, GameOver),
               WW_METHOD(UIManager, GamePause), WW_METHOD(UIManager, WatchVideoPopUpShow),
               WW_METHOD(UIManager, SkipToContinueClick), WW_METHOD(UIManager, UIGameTotalTask),
               WW_METHOD(UIManager, TaskTimerShow), WW_METHOD(UIManager, VideoPopUpDelay))
    void RemapRefs(const engine::CloneMap& map) override;

private:
    void CurrentTaskMsg(const std::string& text);
    void EndTask();
};

}  // namespace game
