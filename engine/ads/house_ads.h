#pragma once
// House ads: the ad service filled with the game's own creatives. A banner strip at the top or
// bottom, a full-screen interstitial with a close button, and a rewarded "video" (an animated
// full-screen clip with a countdown; closing it early earns nothing, watching it to the end earns
// the reward). Load latency, fill and failures are settings, so every path can be reached on purpose.
// All timing is real (unscaled) time: ads run on while the game is paused.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace engine {

struct HouseCreative {
    std::string headline;
    std::string text;
    std::string action = "Play";   // the button caption
    Color color{0.15f, 0.45f, 0.85f, 1.0f};
    std::string link;              // opened on a click when set (through HouseAdSettings::openLink)
};

struct AdUnitBehaviour {
    double loadSeconds = 0.5;   // from a load request to loaded (or failed)
    bool fill = true;           // false: every load fails with NoFill
    bool failToShow = false;    // true: a ready ad fails when shown (and is used up)
};

struct HouseAdSettings {
    // The build's test application key. A service started with it marks its creatives "Test ad".
    std::string testAppKey;
    AdUnitBehaviour banner{0.3};
    AdUnitBehaviour interstitial{0.5};
    AdUnitBehaviour rewardedVideo{1.0};
    double rewardedRetrySeconds = 30;      // a video fetch that found nothing is tried again after this
    double rewardedClipSeconds = 15;       // length of the rewarded clip
    double interstitialCloseDelay = 0;     // the close button shows after this long
    std::string rewardedPlacement = "DefaultRewardedVideo";
    std::string rewardName = "Reward";
    int rewardAmount = 1;
    std::vector<HouseCreative> creatives;  // shown in turn; none: a plain placeholder
    std::function<void(const std::string&)> openLink;  // how a click leaves for a link
};

enum class AdFullScreen { None, Interstitial, RewardedVideo };

// What ought to be on screen this frame; the presenter draws it.
struct AdScreen {
    bool bannerVisible = false;
    BannerPosition bannerPosition = BannerPosition::Bottom;
    BannerSize bannerSize;
    HouseCreative bannerCreative;

    AdFullScreen fullScreen = AdFullScreen::None;
    HouseCreative creative;
    bool closeAvailable = false;
    double clipElapsed = 0;      // rewarded clip: seconds played
    double clipLength = 0;
    int countdown = 0;           // whole seconds left, shown on the clip
    bool clipFinished = false;   // reward earned; the end card shows
    bool testMode = false;
};

class HouseAdService;

// Draws the ads. The presenter calls back into the service when the player presses close or
// clicks a creative.
class AdPresenter {
public:
    virtual ~AdPresenter() = default;
    virtual void Present(const AdScreen& screen, HouseAdService& service) = 0;
};

class HouseAdService final : public EngineService, public AdService {
public:
    explicit HouseAdService(HouseAdSettings settings = {});
    ~HouseAdService() override;

    // Applies to loads and shows asked for from now on.
    HouseAdSettings& settings() { return settings_; }
    void SetPresenter(std::unique_ptr<AdPresenter> p) { presenter_ = std::move(p); }
    AdPresenter* presenter() const { return presenter_.get(); }

    // AdService
    void Init(const std::string& appKey, const std::vector<AdUnit>& units) override;
    bool initialized() const override { return initialized_; }
    void ValidateIntegration() override;
    void LoadBanner(BannerSize size, BannerPosition position) override;
    void DisplayBanner() override;
    void HideBanner() override;
    void DestroyBanner() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitial_ == LoadState::Ready; }
    void ShowInterstitial(const std::string& placement = {}) override;
    void FetchRewardedVideo() override;
    bool IsRewardedVideoAvailable() const override { return rewarded_ == LoadState::Ready; }
    void ShowRewardedVideo(const std::string& placement = {}) override;

    // The player's actions on the creatives (buttons of the presenter, tests, the autoplay bot).
    bool CloseInterstitial();   // false when no interstitial is open or its close is not shown yet
    bool CloseRewardedVideo();  // before the end: closed without a reward
    bool ClickBanner();
    bool ClickInterstitial();

    bool testMode() const { return testMode_; }
    bool bannerLoaded() const { return bannerLoaded_; }
    bool bannerLoading() const { return bannerLoading_; }
    bool interstitialLoading() const { return interstitial_ == LoadState::Loading; }
    bool bannerVisible() const { return bannerLoaded_ && !bannerHidden_; }
    BannerPosition bannerPosition() const { return bannerPos_; }
    AdFullScreen fullScreen() const { return screen_; }
    const AdScreen& screen() const { return frame_; }
    size_t queuedEvents() const { return events_.size(); }

    void OnAnimate(float dt) override;  // timers, then events, then the presenter

private:
    enum class LoadState { None, Loading, Ready };

    double Now() const;
    bool Started(AdUnit unit) const;
    void Post(std::function<void()> deliver) { events_.push_back(std::move(deliver)); }
    void SetRewardedAvailable(bool on);
    void StartRewardedFetch();
    const HouseCreative& NextCreative();
    void BuildScreen();

    HouseAdSettings settings_;
    std::unique_ptr<AdPresenter> presenter_;
    bool initialized_ = false;
    bool testMode_ = false;
    std::vector<AdUnit> units_;

    // A banner on screen stays there while its replacement loads.
    bool bannerLoaded_ = false;
    bool bannerLoading_ = false;
    double bannerDue_ = 0;
    BannerPosition loadingPos_ = BannerPosition::Bottom;
    BannerSize loadingSize_;
    bool bannerHidden_ = false;
    BannerPosition bannerPos_ = BannerPosition::Bottom;
    BannerSize bannerSize_;
    HouseCreative bannerCreative_;

    LoadState interstitial_ = LoadState::None;
    double interstitialDue_ = 0;

    LoadState rewarded_ = LoadState::None;
    double rewardedDue_ = 0;
    double rewardedRetryAt_ = -1;
    bool rewardedAnnounced_ = false;  // availability last reported

    AdFullScreen screen_ = AdFullScreen::None;
    HouseCreative screenCreative_;
    double screenOpenedAt_ = 0;
    bool clipFinished_ = false;
    std::string rewardedPlacementShown_;

    size_t nextCreative_ = 0;
    std::vector<std::function<void()>> events_;
    AdScreen frame_;
};

}  // namespace engine
