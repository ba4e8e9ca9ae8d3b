#pragma once
// Developer screen for trying the advertising facade by hand: one button per placement.
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/services/ads_manager.h"

namespace game {

class TestScript final : public engine::Component {
    WW_COMPONENT(TestScript)
public:
    enum class Placement : int32_t {
        ShowBanner = 0,
        HideBanner = 1,
        ShowInterstitial = 2,
        ShowRewardedVideo = 3,
        Loading = 5,
    };

    Placement AdPlacement = Placement::ShowBanner;
    engine::Ref<engine::Text> buttonText;

    // The button's handler; the text is not used by any action.
    void ShowPlacement(const std::string& unused);
    void PlayReward();
    void OnRewardedVideoCall(RewardVideoResults results, RewardType type, int value);

    void RemapRefs(const engine::CloneMap& map) override { map.Remap(buttonText); }
};

}  // namespace game
