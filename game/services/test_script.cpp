/*
 * Runs the advertising action chosen by AdPlacement and sends an analytics event for the banner,
 * interstitial and rewarded cases. The rewarded case goes through PlayReward, which registers a
 * one-shot listener on the facade before asking for the video, so the result cannot arrive ahead
 * of the listener.
 */
#include "game/services/test_script.h"

#include <memory>

#include "engine/core/log.h"
#include "game/services/analytics_events.h"

namespace game {

void TestScript::ShowPlacement(const std::string&) {
    AdsManager* ads = AdsManager::Instance.get();
    if (!ads) return;
    switch (AdPlacement) {
        case Placement::ShowBanner:
            ads->ShowBanner();
            ads->SetEvent(AnalyticsEvents::BannerShow);
            break;
        case Placement::HideBanner:
            ads->HideBanner();
            ads->SetEvent(AnalyticsEvents::BannerHide);
            break;
        case Placement::ShowInterstitial:
            ads->OnGameComplete();
            ads->SetEvent(AnalyticsEvents::InterstitialShow);
            break;
        case Placement::ShowRewardedVideo:
            PlayReward();
            ads->SetEvent(AnalyticsEvents::RewardedVideoShow);
            break;
        case Placement::Loading:
            ads->LoadScene("NextScene");
            break;
        default:
            break;
    }
}

void TestScript::PlayReward() {
    AdsManager* ads = AdsManager::Instance.get();
    if (!ads) return;
    if (!ads->HasRewardedVideo()) {
        engine::LogInfo("Rewarded Video Not Available");
        return;
    }
    // Each registration removes itself when called, however many were made.
    engine::Ref<TestScript> self(this);
    // The id is known only once Add has returned, after the lambda was built, so both share a heap
    // cell that is filled in afterwards. A plain copy would give Remove the initial 0.
    auto id = std::make_shared<engine::AdEvent<RewardVideoResults, RewardType, int>::Id>(0);
    *id = ads->OnRewardedVideoCallBack.Add([self, id](RewardVideoResults r, RewardType t, int v) {
        if (AdsManager* m = AdsManager::Instance.get()) m->OnRewardedVideoCallBack.Remove(*id);
        // This component may have been destroyed while the video played, hence the lookup through
        // self.
        if (TestScript* ts = self.get()) ts->OnRewardedVideoCall(r, t, v);
    });
    ads->ShowRewardedVideo(RewardType::Cash, 100);
}

// The listener has removed itself by the time this runs; nothing else to do.
void TestScript::OnRewardedVideoCall(RewardVideoResults, RewardType, int) {}

}  // namespace game
