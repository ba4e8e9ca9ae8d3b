#pragma once
// The popup between a crash and the game over: watch a rewarded video to revive the car where it
// stopped, or give up.
//
// It listens for rewarded-video results only while it is showing: the facade keeps its listener
// list for the whole run, so a popup that stayed registered after hiding, or after its mission's
// scene went away, would hear (and act on) results meant for a later popup.
#include <string>

#include "engine/ads/ads.h"
#include "engine/ui/ui.h"
#include "game/services/ads_manager.h"

namespace game {

class UIManager;
class VehicleCamera;

class PlayerController;

class CrashPopUP final : public engine::Component {
    WW_COMPONENT(CrashPopUP)
public:
    static constexpr int kReviveReward = 100;

    engine::Ref<UIManager> uiManager;          // looked up when needed
    engine::Ref<engine::Text> msg;             // set by the scene
    engine::Ref<VehicleCamera> vehicleCamera;  // looked up when needed

    CrashPopUP() = default;
    // A copy starts unregistered: the original's listener is the original's.
    CrashPopUP(const CrashPopUP& o)
        : Component(o), uiManager(o.uiManager), msg(o.msg), vehicleCamera(o.vehicleCamera) {}

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void ReviveCar();
    void BackBtn();
    void OnReviveCallBack(RewardVideoResults _result, RewardType _rewardType, int _valueOfReward);
    void RestartGame();
    void MsgChange(const std::string& val);

    // Whether this popup is on the facade's rewarded-video listener list.
    bool listening() const;

    WW_METHODS(WW_METHOD(CrashPopUP, ReviveCar), WW_METHOD(CrashPopUP, BackBtn),
               WW_METHOD(CrashPopUP, RestartGame))

    void RemapRefs(const engine::CloneMap& map) override { map.Remap(msg); }

private:
    void BackOnTheRoute(PlayerController& player);
    void StopListening();

    engine::Ref<AdsManager> listeningTo_;
    engine::AdEvent<RewardVideoResults, RewardType, int>::Id listener_ = 0;
};

}  // namespace game
