#pragma once
// The free-cash popup opened from the main screen: a rewarded video that pays cash when it is
// watched to the end, or a "come back later" note when no video is available.
#include "engine/ads/ads.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

class FreeCashPopUp final : public engine::Component {
    WW_COMPONENT(FreeCashPopUp)
public:
    int rewardAmount = 100;
    engine::Ref<engine::Text> message;
    engine::Ref<engine::Button> watchButton;
    engine::Ref<engine::Button> closeButton;

    void WatchVideoClicked();
    void CloseClicked();  // the popup goes away; the menu then counts it as closed

    bool waitingForVideo() const { return waiting_; }

    void Awake() override;
    void OnDestroy() override;
    void RemapRefs(const engine::CloneMap& map) override {
        map.Remap(message);
        map.Remap(watchButton);
        map.Remap(closeButton);
    }

    WW_METHODS(WW_METHOD(FreeCashPopUp, WatchVideoClicked), WW_METHOD(FreeCashPopUp, CloseClicked))

private:
    void Click();
    void ShowOffer();
    void StopListening();
    bool waiting_ = false;
    engine::AdEvent<>::Id listener_ = 0;
};

}  // namespace game
