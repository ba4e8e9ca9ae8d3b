#pragma once
// The advertising facade: one persistent object between the game and the ad service. It starts
// the service once per run, keeps a banner and an interstitial loaded, shows an interstitial at
// the placements the screens call, shows rewarded videos and hands the reward to every listener,
// and puts the loading screen over the current scene. It also carries the analytics operations.
//
// Callers test the instance first:  if (AdsManager::Instance) AdsManager::Instance->OnGamePause();
#include <cstdint>
#include <functional>
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "game/core/ads_link.h"

namespace engine {
class AnalyticsService;
}

namespace game {

class Loading;

enum class RewardVideoResults : int32_t { Completed = 0, Skipped = 1, Failed = 2 };
enum class RewardType : int32_t { Cash = 0, Gold = 1, Coins = 2, Grenades = 3 };

// A rewarded-video listener: (result, reward kind, amount).
using OnRewardedVideo = std::function<void(RewardVideoResults, RewardType, int)>;

// The placement operations, in slot order. The facade offers the same operations as its own
// members; callers use those directly.
class AdsPlacement {
public:
    virtual ~AdsPlacement() = default;
    virtual void OnLoading() = 0;
    virtual void OnHomeButton() = 0;
    virtual void OnNextButton() = 0;
    virtual void OnReplayButton() = 0;
    virtual void OnGamePause() = 0;
    virtual void OnGameFail() = 0;
    virtual void OnGameComplete() = 0;
    virtual void OnMoreGames() = 0;
    virtual void OnExitScreen() = 0;
    virtual void OnSettingsScreen() = 0;
};

class AdsManager final : public engine::Component, public AdsFacadeLink {
    WW_COMPONENT(AdsManager)
public:
    // The registered facade; empty until the first facade wakes, and again once it is destroyed.
    inline static engine::Ref<AdsManager> Instance;

    // Set in the scene.
    std::string MediationAppKey;
    bool testMode = false;  // start with the build's test key instead of MediationAppKey
    engine::BannerPosition mainBannerPosition = engine::BannerPosition::Bottom;
    engine::Ref<engine::GameObject> canvasObj;
    engine::Ref<Loading> loading;  // the loading-screen template

    RewardVideoResults _rewardVideoResults = RewardVideoResults::Completed;
    RewardType _rewardType = RewardType::Cash;
    int _rewardValue = 0;
    bool analyticsInitialized = false;

    // Rewarded-video listeners, called in registration order; Add returns the id Remove takes.
    engine::AdEvent<RewardVideoResults, RewardType, int> OnRewardedVideoCallBack;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

    // Banner.
    void ShowBanner() override;
    void ShowBannerTop();
    void ShowBannerBottom();
    void HideBanner();

    // Interstitial and the placements, each showing a ready interstitial and nothing else.
    void ShowIntersitialAd();
    void OnLoading() override;
    void OnHomeButton();
    void OnNextButton();
    void OnReplayButton();
    void OnGamePause();
    void OnGameFail();
    void OnGameComplete();
    void OnMoreGames();
    void OnExitScreen();
    void OnSettingsScreen();

    // Rewarded video.
    bool HasRewardedVideo() const;
    void ShowRewardedVideo(RewardType rewardType, int rewardAmount);

    // Loading screen over the current scene; the argument is not consulted.
    void LoadScene(const std::string& sceneName);
    void LoadScene(int sceneIndex);

    void SetCanvas(engine::GameObject* canvas) { canvasObj = canvas; }
    engine::GameObject* GetCanvas() const { return canvasObj.get(); }

    // Analytics.
    void InitializeAnalytics();
    void SetEvent(const std::string& EventName);
    void SetEventWithParam(const std::string& ScreenName, const std::string& EventName, int value);

    // Whether the per-request reward handler waits for a reward.
    bool rewardHandlerRegistered() const { return rewardHandler_ != 0; }

    WW_METHODS(WW_METHOD(AdsManager, ShowBanner), WW_METHOD(AdsManager, ShowBannerTop),
               WW_METHOD(AdsManager, ShowBannerBottom), WW_METHOD(AdsManager, HideBanner),
               WW_METHOD(AdsManager, ShowIntersitialAd), WW_METHOD(AdsManager, OnLoading),
               WW_METHOD(AdsManager, OnHomeButton), WW_METHOD(AdsManager, OnNextButton),
               WW_METHOD(AdsManager, OnReplayButton), WW_METHOD(AdsManager, OnGamePause),
               WW_METHOD(AdsManager, OnGameFail), WW_METHOD(AdsManager, OnGameComplete),
               WW_METHOD(AdsManager, OnMoreGames), WW_METHOD(AdsManager, OnExitScreen),
               WW_METHOD(AdsManager, OnSettingsScreen), WW_METHOD(AdsManager, InitializeAnalytics))

private:
    engine::AdService* Service() const;
    engine::AnalyticsService* Analytics() const;
    void LoadMediationSettings();
    void LoadPlacements();
    void Subscribe(engine::AdService& s);
    void RequestInterstitial();
    void AttachLoading();
    void RewardBasedVideo_OnAdRewarded(const engine::AdPlacement& placement);

    // Service event handlers.
    void BannerAdLoadedEvent() {}
    void BannerAdLoadFailedEvent(const engine::AdError&) {}
    void BannerAdClickedEvent() {}
    void BannerAdScreenPresentedEvent() {}
    void BannerAdScreenDismissedEvent() {}
    void BannerAdLeftApplicationEvent() {}
    void InterstitialAdReadyEvent() {}
    void InterstitialAdLoadFailedEvent(const engine::AdError&) { RequestInterstitial(); }
    void InterstitialAdShowSucceededEvent() {}
    void InterstitialAdShowFailedEvent(const engine::AdError&) { RequestInterstitial(); }
    void InterstitialAdClickedEvent() {}
    void InterstitialAdOpenedEvent() {}
    void InterstitialAdClosedEvent() { RequestInterstitial(); }
    void RewardedVideoAdOpenedEvent() {}
    void RewardedVideoAdClosedEvent() {}
    void RewardedVideoAvailabilityChangedEvent(bool) {}
    void RewardedVideoAdStartedEvent() {}
    void RewardedVideoAdEndedEvent() {}
    void RewardedVideoAdRewardedEvent(const engine::AdPlacement&) {}
    void RewardedVideoAdShowFailedEvent(const engine::AdError&) {}

    engine::AdService* subscribedTo_ = nullptr;
    engine::AdEvent<engine::AdPlacement>::Id rewardHandler_ = 0;
};

}  // namespace game
