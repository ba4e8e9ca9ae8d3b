#pragma once
// The ad mediation service as the game sees it: banners, interstitials, rewarded videos and
// their events. Events are delivered on the main thread during the frame, never from inside
// the call that caused them.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// A listener list whose listeners can be removed again. Delivery walks the list as it was when
// delivery began, so a listener may add or remove listeners (itself included) while it runs.
template <class... Args>
class AdEvent {
public:
    using Listener = std::function<void(Args...)>;
    using Id = uint64_t;

    Id Add(Listener l) {
        Id id = nextId_++;
        listeners_.emplace_back(id, std::move(l));
        return id;
    }
    bool Remove(Id id) {
        return std::erase_if(listeners_, [id](const auto& p) { return p.first == id; }) > 0;
    }
    bool Contains(Id id) const {
        for (auto& p : listeners_)
            if (p.first == id) return true;
        return false;
    }
    size_t Count() const { return listeners_.size(); }
    void Invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& p : copy) p.second(args...);
    }

private:
    std::vector<std::pair<Id, Listener>> listeners_;
    Id nextId_ = 1;
};

enum class AdUnit { Banner, Interstitial, RewardedVideo };

// The service's two banner places; the numbers are the ones scene settings use.
enum class BannerPosition { Top = 1, Bottom = 2 };

struct BannerSize {
    int width = 320;
    int height = 50;
    static BannerSize Standard() { return {}; }
    bool operator==(const BannerSize&) const = default;
};

enum class AdErrorCode {
    NotInitialized = 1,  // Init has not run, or ran without an application key
    UnitNotStarted,      // the ad kind was not named at Init
    NoFill,              // nothing to show right now
    NotReady,            // show asked before anything loaded
    AnotherAdShowing,    // one full-screen ad at a time
    ShowFailed,          // the creative could not be put on screen
};

struct AdError {
    AdErrorCode code = AdErrorCode::NoFill;
    std::string message;
};

// What a rewarded placement hands out, as the service describes it.
struct AdPlacement {
    std::string name;
    std::string rewardName;
    int rewardAmount = 0;
};

class AdService {
public:
    virtual ~AdService() = default;

    // Starts the service once with an application key and the ad kinds the game uses.
    virtual void Init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;
    virtual bool initialized() const = 0;
    // Writes the state of the integration to the log.
    virtual void ValidateIntegration() = 0;

    // A loaded banner is on screen unless hidden; a new one replaces it when it arrives.
    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void DisplayBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void DestroyBanner() = 0;

    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial(const std::string& placement = {}) = 0;

    // Rewarded videos are fetched by the service itself after Init and after each show;
    // FetchRewardedVideo asks for one now.
    virtual void FetchRewardedVideo() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo(const std::string& placement = {}) = 0;

    // Banner events.
    AdEvent<> BannerLoaded;
    AdEvent<AdError> BannerLoadFailed;
    AdEvent<> BannerClicked;
    AdEvent<> BannerScreenPresented;
    AdEvent<> BannerScreenDismissed;
    AdEvent<> BannerLeftApplication;
    // Interstitial events.
    AdEvent<> InterstitialReady;
    AdEvent<AdError> InterstitialLoadFailed;
    AdEvent<> InterstitialShowSucceeded;
    AdEvent<AdError> InterstitialShowFailed;
    AdEvent<> InterstitialClicked;
    AdEvent<> InterstitialOpened;
    AdEvent<> InterstitialClosed;
    // Rewarded-video events.
    AdEvent<> RewardedVideoOpened;
    AdEvent<> RewardedVideoClosed;
    AdEvent<bool> RewardedVideoAvailabilityChanged;
    AdEvent<> RewardedVideoStarted;
    AdEvent<> RewardedVideoEnded;
    AdEvent<AdPlacement> RewardedVideoRewarded;
    AdEvent<AdError> RewardedVideoShowFailed;
};

const char* AdErrorCodeName(AdErrorCode code);

}  // namespace engine
