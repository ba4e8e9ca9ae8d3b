/*
 * Offers a crashed player a revival for watching a rewarded video, or the end of the mission.
 * While active, the popup listens to the ad manager: ReviveCar requests a Cash video, its
 * completed result reaches OnReviveCallBack, and RestartGame closes the popup and puts the car
 * back. BackBtn goes to game over instead.
 */
#include "game/mission/crash_popup.h"

#include "engine/physics/physics.h"
#include "game/driving/vehicle_camera.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"
#include "game/mission/route_guide.h"

namespace game {

void CrashPopUP::OnEnable() {
    AdsManager* ads = AdsManager::Instance.get();
    // A listener already in place is kept; a second one would run the revival twice for one video.
    if (!ads || listening()) return;
    engine::Ref<CrashPopUP> self(this);
    listener_ = ads->OnRewardedVideoCallBack.Add([self](RewardVideoResults r, RewardType t, int v) {
        if (CrashPopUP* p = self.get()) p->OnReviveCallBack(r, t, v);
    });
    // Remembers the manager that was subscribed to, so removal goes to that one even if Instance
    // has changed since.
    listeningTo_ = ads;
}

void CrashPopUP::OnDisable() { StopListening(); }
void CrashPopUP::OnDestroy() { StopListening(); }

// An id alone is not enough: the manager must still exist and still hold it, otherwise OnEnable
// subscribes afresh.
bool CrashPopUP::listening() const {
    return listener_ && listeningTo_ && listeningTo_->OnRewardedVideoCallBack.Contains(listener_);
}

void CrashPopUP::StopListening() {
    if (listener_ && listeningTo_) listeningTo_->OnRewardedVideoCallBack.Remove(listener_);
    listener_ = 0;
    listeningTo_.Reset();
}

void CrashPopUP::ReviveCar() {
    // Nothing more happens until the facade reports; without a video nothing happens at all.
    if (AdsManager* ads = AdsManager::Instance.get()) ads->ShowRewardedVideo(RewardType::Cash, kReviveReward);
}

void CrashPopUP::OnReviveCallBack(RewardVideoResults _result, RewardType _rewardType, int) {
    // The garage's energy videos report Coins on the same event and are passed over here, as is a
    // video not completed.
    if (_rewardType == RewardType::Cash && _result == RewardVideoResults::Completed) RestartGame();
}

void CrashPopUP::RestartGame() {
    uiManager = engine::FindObjectOfType<UIManager>();
    vehicleCamera = engine::FindObjectOfType<VehicleCamera>();
    // Deactivation also drops the ad listener, through OnDisable.
    gameObject().SetActive(false);
    if (uiManager && uiManager->crashedImg) uiManager->crashedImg->SetActive(false);
    if (vehicleCamera) vehicleCamera->isEndingPoint = false;
    if (auto* player = engine::FindObjectOfType<PlayerController>()) {
        player->IgnoreHurdlesFor(1.5f);
        BackOnTheRoute(*player);
        // Comes last, so physics takes the car over at its new place and not in the middle of the
        // move.
        if (auto* body = player->GetComponent<engine::Rigidbody>()) body->isKinematic = false;
    }
    if (uiManager && uiManager->vehiclesBtn) uiManager->vehiclesBtn->SetActive(true);
}

// Set back on the way to the target, far enough short of where it stopped to be clear of the
// hurdle, facing along the way; the car keeps its height so it settles on its wheels.
void CrashPopUP::BackOnTheRoute(PlayerController& player) {
    constexpr float kSetBack = 10.0f;
    auto* guide = engine::FindObjectOfType<RouteGuide>();
    engine::Vec3 pos;
    float yaw = 0;
    // With no guide or no pose on the route, the car is revived where it stopped.
    if (!guide || !guide->PoseBefore(player.transform().position(), kSetBack, pos, yaw)) return;
    engine::Transform& t = player.transform();
    // Only x and z come from the route; a car at height 2.0 is set at 2.1.
    t.SetPosition({pos.x, t.position().y + 0.1f, pos.z});
    // Turning about the vertical axis alone clears any tilt, so an overturned car stands upright
    // again.
    t.SetRotation(engine::AngleAxis(yaw, {0, 1, 0}));
    if (auto* body = player.GetComponent<engine::Rigidbody>()) {
        // Speed and spin left from the crash would otherwise carry the car off its new place.
        body->SetVelocity({0, 0, 0});
        body->SetAngularVelocity({0, 0, 0});
    }
}

void CrashPopUP::BackBtn() {
    uiManager = engine::FindObjectOfType<UIManager>();
    if (uiManager) uiManager->GameOver();
    gameObject().SetActive(false);
}

void CrashPopUP::MsgChange(const std::string& val) {
    if (msg) msg->text = val;
}

}  // namespace game
