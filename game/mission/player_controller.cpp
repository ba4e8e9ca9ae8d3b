/*
 * Turns the car's physics contacts into mission events. Start finds the managers; Update drops a
 * camera hold whose gate is gone, then aims the arrow or looks for a target. OnTriggerEnter reads
 * a trigger twice, by name for the bay rings and by tag for gates, pickups and delivery. Bay
 * branches clear `target`, which sets Update searching again, and the paint bay's followCounter
 * decides which kind of gate may hold the camera.
 */
#include "game/mission/player_controller.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/tween/tween.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_control.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hud.h"

using namespace engine;

namespace game {

namespace {
Level* CurrentLevel(const Ref<LevelManager>& lm) { return lm ? lm->currlevel.get() : nullptr; }
}  // namespace

void PlayerController::Start() {
    followCounter = 0;
    ui_manager = FindObjectOfType<UIManager>();
    levelManager = FindObjectOfType<LevelManager>();
    vehicleCamera = FindObjectOfType<VehicleCamera>();
    soundController = FindObjectOfType<SoundController>();
    target = FindWithTag("TargetTask");
}

// With `hold` false this frees the camera whichever gate held it. With true the newest gate takes
// over, and leaving the earlier one then changes nothing.
void PlayerController::HoldCameraAt(GameObject& gate, bool hold) {
    if (VehicleCamera* cam = vehicleCamera.get()) cam->isAnimate = hold;
    holdingGate_ = hold ? &gate : nullptr;
    cameraHeld_ = hold;
}

// A gate holds the camera only while the car is in it. A gate removed or switched off under the
// car reports no exit, so the hold is checked every frame as well.
void PlayerController::ReleaseCameraFrom(const GameObject* gate) {
    // The flag is kept beside the reference because a destroyed gate reads as null, which alone
    // would look like no hold at all.
    if (!cameraHeld_) return;
    GameObject* held = holdingGate_.get();
    if (gate && held != gate) return;
    // Reached with null from Update: an active holder keeps the camera, while one destroyed or
    // switched off falls through to the release.
    if (!gate && held && held->activeInHierarchy()) return;
    if (VehicleCamera* cam = vehicleCamera.get()) cam->isAnimate = false;
    holdingGate_ = nullptr;
    cameraHeld_ = false;
}

void PlayerController::Update() {
    ReleaseCameraFrom(nullptr);
    // While a target is set the tag searches are skipped, so they run only in frames without one.
    // A remaining task wins over the final destination.
    if (GameObject* t = target.get()) {
        if (GameObject* arrow = arrowPointer.get()) arrow->transform.LookAt(t->transform.position());
        return;
    }
    // A target appears from the next frame on; with none, the arrow keeps its last direction.
    GameObject* next = FindWithTag("TargetTask");
    if (!next) next = FindWithTag("FinalDestination");
    target = next;
}

// The customer steps up to the delivered car's driver door, beside it however it came in.
void PlayerController::MeetCustomer() {
    Level* level = CurrentLevel(levelManager);
    GameObject* pad = level ? level->FinalDestinationPanel.get() : nullptr;
    Transform* customer = pad ? pad->transform.Find("Customer") : nullptr;
    if (!customer) return;
    constexpr float kBesideDoor = 1.9f;  // from the car's centre line: clear of the widest body
    // Uses the car's pose as it is now, so the car must already be on its final spot. With the car
    // at (10, 0, 5) and its right along +x, left is (-1, 0, 0): the customer stands at x = 8.1, z
    // = 5, with yaw atan2(1, 0) = 90 degrees, towards +x.
    const Vec3 car = transform().position(), left = -transform().right();
    customer->SetPosition({car.x + left.x * kBesideDoor, customer->position().y, car.z + left.z * kBesideDoor});
    customer->SetRotation(AngleAxis(std::atan2(-left.x, -left.z) * kRad2Deg, {0, 1, 0}));  // facing the car
}

// This class only ever passes true, so a frozen car stays kinematic until other code clears the
// flag.
void PlayerController::SetKinematic(bool on) {
    if (auto* rb = GetComponent<Rigidbody>()) rb->isKinematic = on;
}

// The anchor's local pose is copied without conversion, so car and anchor coincide in the world
// only if their parents share a frame. Without an anchor the car is still frozen, where it stands.
void PlayerController::Park(const Ref<GameObject>& anchor) {
    SetKinematic(true);
    if (GameObject* a = anchor.get()) {
        transform().SetLocalPosition(a->transform.localPosition());
        transform().SetLocalRotation(a->transform.localRotation());
    } else {
        LogWarning("PlayerController: the level has no parking place for this bay");
    }
}

void PlayerController::ReleaseInputs() {
    if (VehicleCamera* cam = vehicleCamera.get()) {
        cam->CarAccelForward(0);
        cam->CarAccelBack(0);
        cam->CarSteer(0);
    }
}

// The controller recomputes the speed at its next physics step.
void PlayerController::StopCar() {
    if (auto* vc = GetComponent<VehicleControl>()) vc->speed = 0;
}

void PlayerController::OnTriggerEnter(Collider& other) {
    GameObject& obj = other.gameObject();
    const std::string& name = obj.name;
    Level* level = CurrentLevel(levelManager);
    UIManager* hud = ui_manager.get();

    // Pass 1: the bay rings, by name.
    bool ring = true;
    if (name == "YellowRing_Paint") {
        if (hud) hud->TaskTimerShow();
        if (TweenRotation* door = level ? level->PaintDoorObj.get() : nullptr) door->PlayReverse();
        ReleaseInputs();
        StopCar();
        if (level) Park(level->carPos_Paint);
        target = nullptr;
        // From here on a paint gate no longer holds the camera and a wash gate does, by the
        // comparisons in pass 2.
        followCounter = 1;
    } else if (name == "YellowRing_Washing") {
        if (hud) hud->TaskTimerShow();
        StopCar();
        if (GameObject* wash = level ? level->washingPanel.get() : nullptr) wash->SetActive(true);
        if (level) Park(level->carPos_wash);
        target = nullptr;
    } else if (name == "YellowRing_Lifter") {
        if (hud) hud->TaskTimerShow();
        // No parking place here: the car becomes a child of the moving lift and travels with it,
        // kinematic so physics does not pull against the tween.
        if (TweenPosition* lift = level ? level->tweenLifter.get() : nullptr) {
            transform().SetParent(&lift->transform(), true);
            lift->PlayForward();
        }
        SetKinematic(true);
        if (VehicleCamera* cam = vehicleCamera.get()) cam->isEndingPoint = true;
        // Invoke goes by this text, so it must match the name registered in WW_METHODS. The camera
        // flag set above is cleared 3 s later.
        Invoke("LifterCameraBack", kLiftCameraSeconds);
        target = nullptr;
    } else if (name == "YellowRing_Oil") {
        if (hud) hud->TaskTimerShow();
        StopCar();
        if (level) Park(level->carPos_Oil);
        target = nullptr;
    } else if (name == "YellowRing_Engine") {
        if (hud) hud->TaskTimerShow();
        StopCar();
        if (level) Park(level->carPos_Engine);
        target = nullptr;
    } else {
        ring = false;
    }
    // The physics forgets a destroyed trigger's contacts, so the removal sends no exit.
    if (ring) Destroy(&obj, kRingRemovalDelay);

    // Pass 2: by tag, every row.
    const std::string& tag = obj.tag;
    if (tag == "PaintGate") {
        if (TweenRotation* door = level ? level->PaintDoorObj.get() : nullptr) door->PlayForward();
        HoldCameraAt(obj, followCounter == 0);
        LogInfo("Gate OPen PLz");
    }
    if (tag == "WashGate") {
        HoldCameraAt(obj, followCounter == 1);
        LogInfo("Gate OPen PLz");
    }
    if (tag == "FinalDestination") {
        if (hud) hud->DelayPopUpShow("LevelComplete", 6.0f);
        SetKinematic(true);
        if (VehicleCamera* cam = vehicleCamera.get()) cam->isEndingPoint = true;
        // Only the position is taken from the spot; the car keeps its heading. MeetCustomer reads
        // the resulting pose, so it has to come after the move.
        if (GameObject* spot = level ? level->carFinalPos_Deliver.get() : nullptr)
            transform().SetPosition(spot->transform.position());
        MeetCustomer();
        if (GameObject* arrow = arrowPointer.get()) arrow->SetActive(false);
    }
    if (tag == "GreenPointer") {
        UIManagerState::RingCrossingCounter += 1;
        Destroy(&obj);
        if (soundController) soundController->GreenRingSoundPlay();
    }
    if (tag == "Star") {
        Transform* star = obj.transform.parent();
        // The copy is switched on explicitly, so the template may stay inactive. It reads the
        // star's position, hence before the Destroy.
        if (GameObject* fx = starParticlesEffect.get()) {
            GameObject* burst = Instantiate(*fx);
            burst->transform.SetPosition(obj.transform.position());
            burst->SetActive(true);
        }
        Destroy(star ? &star->gameObject() : &obj);
        LogInfo("star collide");
        if (soundController) soundController->StarsSoundPlay();
        UIControllerState::LevelStar += 1;
        UIManagerState::isStarCollect = true;
    }
}

// A ring gets here only if the car leaves it within the 0.2 s before its removal, which itself
// sends no exit. Oil and engine rings have no exit work.
void PlayerController::OnTriggerExit(Collider& other) {
    GameObject& obj = other.gameObject();
    const std::string& name = obj.name;
    Level* level = CurrentLevel(levelManager);
    UIManager* hud = ui_manager.get();
    if (name == "YellowRing_Paint") {
        if (hud) hud->istasktimerStart = false;
        if (TweenRotation* door = level ? level->PaintDoorObj.get() : nullptr) door->PlayForward();
    } else if (name == "YellowRing_Washing") {
        LogInfo("YellowRing_Washing");
        if (hud) hud->istasktimerStart = false;
        if (GameObject* wash = level ? level->washingPanel.get() : nullptr) wash->SetActive(false);
    } else if (name == "YellowRing_Lifter") {
        LogInfo("YellowLifter");
        if (hud) hud->istasktimerStart = false;
        transform().SetParent(nullptr, true);
    }
    // The gate plays the door forward on entry and back on exit; the paint ring drives the same
    // door the opposite way.
    if (obj.tag == "PaintGate")
        if (TweenRotation* door = level ? level->PaintDoorObj.get() : nullptr) door->PlayReverse();
    if (obj.tag == "PaintGate" || obj.tag == "WashGate") ReleaseCameraFrom(&obj);
}

// A new call replaces the earlier end time and does not add to it. Called at level time 12 with 2
// seconds, it ignores contacts until 14; one at exactly 14 counts.
void PlayerController::IgnoreHurdlesFor(float seconds) {
    hurdlesIgnoredUntil_ = engine::Time::timeSinceLevelLoad() + seconds;
}

void PlayerController::OnCollisionEnter(const Collision& collision) {
    if (!collision.collider || collision.gameObject().tag != "Hurdles") return;
    if (engine::Time::timeSinceLevelLoad() < hurdlesIgnoredUntil_) return;
    ui_manager = FindObjectOfType<UIManager>();
    UIManager* hud = ui_manager.get();
    if (hud) hud->VideoPopUpDelay();
    SetKinematic(true);
    if (VehicleCamera* cam = vehicleCamera.get()) cam->isEndingPoint = true;
    if (hud) {
        if (GameObject* img = hud->crashedImg.get()) img->SetActive(true);
        if (GameObject* btn = hud->vehiclesBtn.get()) btn->SetActive(false);
    }
    if (soundController) {
        soundController->CarCrashSoundPlay();
        soundController->CrashSound();
    }
}

void PlayerController::LifterCameraBack() {
    if (VehicleCamera* cam = vehicleCamera.get()) cam->isEndingPoint = false;
}

void PlayerController::RemapRefs(const CloneMap& map) {
    map.Remap(starParticlesEffect);
    map.Remap(arrowPointer);
    map.Remap(target);
    map.Remap(holdingGate_);
}

}  // namespace game
