/*
 * Runs the mission as a loop: UIGameTotalTask hands out a task, TaskTimerShow starts its timer,
 * Update counts it down, and EndTask resets the bay and calls UIGameTotalTask again. When
 * counterOfTaskDone reaches the level's TotalNoTask, the delivery panel opens instead.
 * istasktimerStart marks a task in progress, and without it Update does nothing. The other methods
 * mainly switch panels, some of them reached by name through Invoke. Flags inherited from
 * UIManagerState carry the star, ring and crash results to the level-complete screen.
 */
#include "game/mission/mission_hud.h"


#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/sound_controller.h"
#include "game/driving/vehicle_camera.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/player_controller.h"
#include "game/services/ads_manager.h"

using namespace engine;

namespace game {

namespace {
void Show(const Ref<GameObject>& obj, bool on) {
    if (GameObject* o = obj.get()) o->SetActive(on);
}
}  // namespace

UIManager::UIManager()
    : TaskDescriptionList{"Hi,\n Car Painting Start", "Hi,\n Car Washing Start", "Hi,\n Car Suspension Start",
                          "Hi,\n Car Oil Changing Start", "Hi,\n Car Engine Repair Start"},
      TaskDescriptionList2{"Proceed to the Paint Booth", "Proceed to the Wash and Vacuum Bay",
                           "Proceed to the Scissor Lift for Suspension Repair", "Proceed to the Oil Change Bay",
                           "Proceed to the Engine Tuning Bay"} {}

std::string UIManager::FormatTimer(float seconds) {
    // The fraction is dropped and negative time counts as zero: 3725.9 reads 01h:02m:05s.
    long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    return engine::Format("{:02}h:{:02}m:{:02}s", whole / 3600, (whole % 3600) / 60, whole % 60);
}

void UIManager::Awake() {
    levelManager = FindObjectOfType<LevelManager>();
    vehicleCamera = FindObjectOfType<VehicleCamera>();
}

void UIManager::Start() {
    if (AdsManager* ads = AdsManager::Instance.get()) {
        ads->SetCanvas(&gameObject());
        ads->ShowBanner();
    }
    // Takes the counter from -1 to 0 and so hands out the first task. It needs currlevel, which
    // LevelManager sets in its Awake.
    UIGameTotalTask();
    soundController = FindObjectOfType<SoundController>();
    if (soundController) soundController->IngameMusicPlay();
    playerController = FindObjectOfType<PlayerController>();
    // This state is static and would otherwise carry over from the previous mission into the next
    // one's stars and bonuses.
    if (Prefs::GetInt(PrefKeys::IsPlayerDieOnce, 0) == 0) isPlayerDieOnce = false;
    isStarCollect = false;
    RingCrossingCounter = 0;
    ControlsSettingsPopUp();
}

void UIManager::ControlsSettingsPopUp() {
    // The stored mark makes this a one-time popup; it is set below even if the scene has no
    // template to show.
    if (Prefs::GetInt(PrefKeys::ControlsPopUpOnceShow, 0) != 0) return;
    if (GameObject* tpl = controlSettings.get()) {
        GameObject* popup = Instantiate(*tpl, &gameObject(), false);
        popup->SetActive(true);
    }
    Prefs::SetInt(PrefKeys::ControlsPopUpOnceShow, 1);
}

void UIManager::InstantiatePopUp(GameObject* obj) {
    if (obj) Instantiate(*obj, &gameObject(), false);
}

void UIManager::UIGameTotalTask() {
    // The counter is both the number of finished tasks and the index of the next one. With
    // TotalNoTask at 2, the values 0 and 1 hand out tasks and 2 opens the delivery point.
    ++counterOfTaskDone;
    Level* level = levelManager ? levelManager->currlevel.get() : nullptr;
    if (!level) {
        LogError("UIManager: no level is set up");
        return;
    }
    if (counterOfTaskDone != level->TotalNoTask) {
        const bool known = counterOfTaskDone >= 0 && size_t(counterOfTaskDone) < TaskDescriptionList2.size();
        CurrentTaskMsg(known ? TaskDescriptionList2[size_t(counterOfTaskDone)] : std::string());
        level->AssignNextTask();
    } else {
        level->DisableAllTask();
        Show(level->FinalDestinationPanel, true);
        CurrentTaskMsg(kDeliverText);
    }
}

void UIManager::CurrentTaskMsg(const std::string& text) {
    if (Text* t = gameTotalTask_txt.get()) {
        t->text = text;
        t->color = Color::White();
    }
    LogInfo("index = {}", counterOfTaskDone);
}

void UIManager::TaskTimerShow() {
    istasktimerStart = true;
    // Time already on the timer is kept; only an empty timer gets a random length, in whole
    // seconds.
    if (localtasktimer <= 0) localtasktimer = float(Random::Range(5, 10));  // 5 to 9 s
    LogInfo("CounterOfTaskDone {}", counterOfTaskDone);
    Show(taskTimerPanel, true);
}

void UIManager::Update() {
    if (!istasktimerStart) return;
    localtasktimer -= Time::deltaTime();
    if (Text* t = eachTaskTimer_txt.get()) {
        t->text = FormatTimer(localtasktimer);
        t->color = Color::Green();
    }
    const bool known = counterOfTaskDone >= 0 && size_t(counterOfTaskDone) < TaskDescriptionList.size();
    // Applied again on each frame of the task, so controls switched on by something else meanwhile
    // go off at the next update.
    PopUpShow_TaskDesciptionPanel(1, known ? TaskDescriptionList[size_t(counterOfTaskDone)] : std::string());
    Show(VehicleControlsPanel, false);
    // Skipping only sets the timer to 0, so a skipped task ends through this same path at the next
    // update.
    if (localtasktimer > 0) return;
    EndTask();
}

// The bay just used is not recorded. Each step instead tests for the prop it works on, so steps
// for props the level lacks fall away.
void UIManager::EndTask() {
    Level* level = levelManager ? levelManager->currlevel.get() : nullptr;
    GameObject* car = playerController ? &playerController->gameObject() : nullptr;
    // 1. Free the car.
    if (car)
        if (auto* rb = car->GetComponent<Rigidbody>()) rb->isKinematic = false;
    if (level) {
        // 2. The paint booth: the fresh colour, its smoke, the door opening.
        if (ParticleSystem* smoke = level->SmokeParticleObj.get()) {
            // Must come before carColorGen is read: it reloads the selected colour into that
            // field, which then tints the smoke.
            if (levelManager) levelManager->CarColorChange();
            Color c = levelManager ? levelManager->carColorGen : Color::White();
            smoke->gameObject().SetActive(true);
            smoke->Play();
            c.a = Lerp(c.a, 1.0f, Time::deltaTime() * 5.0f);
            smoke->startColor = c;
            Destroy(&smoke->gameObject(), 7.0f);
            LogInfo("levelManager.carColorGen RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", c.r, c.g, c.b, c.a);
            if (TweenRotation* door = level->PaintDoorObj.get()) door->PlayForward();
        }
        // 3.-4. The wash spray stops, the lift comes down.
        if (GameObject* wash = level->washingPanel.get(); wash && wash->activeSelf()) wash->SetActive(false);
        if (TweenPosition* lift = level->tweenLifter.get()) lift->PlayReverse();
    }
    // 5. The car may have been riding the lift.
    if (car) car->transform.SetParent(nullptr, true);
    // 6.-10.
    istasktimerStart = false;
    Show(taskTimerPanel, false);
    // Raises the counter, so the instruction now names the next bay or the delivery. The timer
    // flag is already off, which keeps Update from sliding the description panel back in.
    UIGameTotalTask();
    PopUpShow_TaskDesciptionPanel(0, kTaskCompletedText);
    Show(VehicleControlsPanel, true);
    if (soundController) soundController->GreetingSound();
}

void UIManager::PopUpShow_TaskDesciptionPanel(int val, const std::string& des) {
    // The text is set before the slide starts, so the panel shows the completed message on its way
    // out.
    if (Text* t = msgTaskDoing.get()) t->text = des;
    if (TweenPosition* panel = taskDesPanel.get()) {
        if (val == 1)
            panel->PlayForward();
        else
            panel->PlayReverse();
    }
}

void UIManager::SkipToContinueClick() {
    // A second press in the frame of a skip (two fingers) finds the timer run down: one charge.
    if (istasktimerStart && localtasktimer <= 0) return;
    // The balance must be above 10: with 11 the skip is charged, with exactly 10 it is refused. A
    // press while no task runs also ends at the log line.
    if (istasktimerStart && Constants::GetTotalCash() > 10) {
        localtasktimer = 0;
        Constants::ConsumeTotalCash(10);
        return;
    }
    LogInfo("popup show not enough cash");
}

// Renaming WatchVideoPopUpShow means changing this string and the WW_METHODS entry as well, since
// the call is made by name.
void UIManager::VideoPopUpDelay() { Invoke("WatchVideoPopUpShow", 4.0f); }

void UIManager::WatchVideoPopUpShow() {
    Show(crashPopUp, true);
    Show(vehiclesBtn, false);
}

void UIManager::DelayPopUpShow(const std::string& val, float timeVal) {
    // val has to be the name of a method listed in WW_METHODS, and timeVal is the delay before it
    // runs.
    Invoke(val, timeVal);
    LogInfo("GameOver");
}

void UIManager::GameOver() {
    // Only the first call gets through; a later one, such as a delayed call still pending, would
    // repeat the sound, the camera switch and the ads call.
    if (isGameOver) return;
    isGameOver = true;
    Time::SetTimeScale(0);
    Show(gameOver, true);
    if (soundController) soundController->GameOverSound();
    if (VehicleCamera* cam = vehicleCamera.get()) cam->CameraSwitch();
    // The stored flag stays 0 (as the menu writes it); the no-crash star reads the static one.
    Prefs::SetInt(PrefKeys::IsPlayerDieOnce, 0);
    isPlayerDieOnce = true;
    if (AdsManager* ads = AdsManager::Instance.get()) ads->OnGameFail();
}

void UIManager::LevelComplete() {
    Show(levelComplete, true);
    if (soundController) soundController->LevelCompleteSound();
    if (AdsManager* ads = AdsManager::Instance.get()) ads->OnGameComplete();
}

void UIManager::GamePause() {
    isPause = true;
    MainCamStatus(false);
    // A running task timer stops with this, because Update subtracts the scaled deltaTime, which
    // is 0 until the scale is restored.
    Time::SetTimeScale(0);
    Show(pause, true);
    if (AdsManager* ads = AdsManager::Instance.get()) ads->OnGamePause();
}

void UIManager::MainCamStatus(bool val) { Show(mainCam, val); }

void UIManager::RemapRefs(const CloneMap& map) {
    // The level manager, camera, sound and player references are left out because Awake and Start
    // look them up again.
    for (auto* r : {&gameOver, &levelComplete, &pause, &controlSettings, &taskTimerPanel, &VehicleControlsPanel,
                    &crashedImg, &crashPopUp, &mainCam, &vehiclesBtn})
        map.Remap(*r);
    map.Remap(gameTotalTask_txt);
    map.Remap(eachTaskTimer_txt);
    map.Remap(taskDesPanel);
    map.Remap(msgTaskDoing);
}

}  // namespace game
