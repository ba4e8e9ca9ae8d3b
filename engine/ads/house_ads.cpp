/*
 * Runs the ad service on the game's own creatives. Load calls only note a state and a due time;
 * OnAnimate compares those times with the clock each frame, finishes what is due, delivers the
 * queued events and hands a fresh AdScreen to the presenter. Public calls queue their events with
 * Post instead of invoking listeners, so callers never re-enter themselves. Init must succeed
 * before an ad kind can load, and screen_ is the single slot that interstitials and rewarded
 * videos share.
 */
#include "engine/ads/house_ads.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {
// Without a message of its own, the error carries the name of its code.
AdError Error(AdErrorCode code, std::string message = {}) {
    if (message.empty()) message = AdErrorCodeName(code);
    return AdError{code, std::move(message)};
}
// Ready wins over loading, since a banner can be on screen while its replacement is still on the
// way.
const char* StateText(bool ready, bool loading) { return ready ? "ready" : loading ? "loading" : "none"; }
}  // namespace

HouseAdService::HouseAdService(HouseAdSettings settings) : settings_(std::move(settings)) {}
HouseAdService::~HouseAdService() = default;

// Seconds from the engine's clock, or from a steady clock when no engine runs. The two need not
// share a starting point, so a due time taken from one means nothing to the other.
double HouseAdService::Now() const {
    if (Engine::HasCurrent()) return Engine::Current().realtimeSinceStartup();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// False for every kind until Init succeeds, then true only for the kinds named there.
bool HouseAdService::Started(AdUnit unit) const {
    return initialized_ && std::find(units_.begin(), units_.end(), unit) != units_.end();
}

// A refused empty key leaves the service unstarted, so a later call with a key still works; after
// a success, further calls change nothing.
void HouseAdService::Init(const std::string& appKey, const std::vector<AdUnit>& units) {
    if (initialized_) {
        LogWarning("ads: the service is started already; the second start is ignored");
        return;
    }
    if (appKey.empty()) {
        LogError("ads: no application key; the ad service does not start");
        return;
    }
    initialized_ = true;
    units_ = units;
    testMode_ = !settings_.testAppKey.empty() && appKey == settings_.testAppKey;
    LogInfo("ads: house ads started{}", testMode_ ? " in test mode" : "");
    // Has to follow the assignment of units_, which Started searches. Banners and interstitials
    // wait for their own load calls.
    if (Started(AdUnit::RewardedVideo)) StartRewardedFetch();
}

void HouseAdService::ValidateIntegration() {
    auto unit = [this](AdUnit u) { return Started(u) ? "on" : "off"; };
    LogInfo("ads: integration: house ads, started {}, test mode {}; banner {} ({}), interstitial {} ({}), "
            "rewarded video {} ({}); {} creatives",
            initialized_ ? "yes" : "no", testMode_ ? "yes" : "no", unit(AdUnit::Banner),
            StateText(bannerLoaded_, bannerLoading_), unit(AdUnit::Interstitial),
            StateText(interstitial_ == LoadState::Ready, interstitial_ == LoadState::Loading),
            unit(AdUnit::RewardedVideo), StateText(rewarded_ == LoadState::Ready, rewarded_ == LoadState::Loading),
            settings_.creatives.size());
}

// Hands out the creatives in turn, with one counter for all ad kinds: with three creatives the
// fourth request gets the first again. The empty list is handled first because the remainder by
// zero is undefined.
const HouseCreative& HouseAdService::NextCreative() {
    static const HouseCreative placeholder{"", "", "", {0.2f, 0.2f, 0.2f, 1.0f}, ""};
    if (settings_.creatives.empty()) return placeholder;
    const HouseCreative& c = settings_.creatives[nextCreative_ % settings_.creatives.size()];
    ++nextCreative_;
    return c;
}

// ---- banner ----

void HouseAdService::LoadBanner(BannerSize size, BannerPosition position) {
    if (!Started(AdUnit::Banner)) {
        AdErrorCode code = initialized_ ? AdErrorCode::UnitNotStarted : AdErrorCode::NotInitialized;
        Post([this, code] { BannerLoadFailed.Invoke(Error(code)); });
        return;
    }
    if (position != BannerPosition::Top && position != BannerPosition::Bottom) {
        LogWarning("ads: banner position {} is not top (1) or bottom (2); the bottom is used", int(position));
        position = BannerPosition::Bottom;
    }
    // The current banner keeps its own position and size until the new one arrives, so the
    // requested ones are held apart. Calling again while loading restarts the wait with the new
    // values, and an earlier hide is cancelled.
    bannerLoading_ = true;
    bannerDue_ = Now() + settings_.banner.loadSeconds;
    bannerHidden_ = false;
    loadingPos_ = position;
    loadingSize_ = size;
}

// Only the flag changes, so a hidden banner keeps its creative and a load in progress goes on.
void HouseAdService::DisplayBanner() { bannerHidden_ = false; }
void HouseAdService::HideBanner() { bannerHidden_ = true; }

// Also cancels a load in progress: OnAnimate then finds nothing due and reports neither success
// nor failure for it.
void HouseAdService::DestroyBanner() {
    bannerLoaded_ = false;
    bannerLoading_ = false;
    bannerHidden_ = false;
}

// The link opens at once while the events wait in the queue; BannerLeftApplication follows only
// when there was a link and a way to open it.
bool HouseAdService::ClickBanner() {
    if (!bannerVisible()) return false;
    Post([this] { BannerClicked.Invoke(); });
    if (!bannerCreative_.link.empty() && settings_.openLink) {
        settings_.openLink(bannerCreative_.link);
        Post([this] { BannerLeftApplication.Invoke(); });
    }
    return true;
}

// ---- interstitial ----

void HouseAdService::LoadInterstitial() {
    if (!Started(AdUnit::Interstitial)) {
        AdErrorCode code = initialized_ ? AdErrorCode::UnitNotStarted : AdErrorCode::NotInitialized;
        Post([this, code] { InterstitialLoadFailed.Invoke(Error(code)); });
        return;
    }
    if (interstitial_ != LoadState::None) return;  // one on the way or ready already
    interstitial_ = LoadState::Loading;
    interstitialDue_ = Now() + settings_.interstitial.loadSeconds;
}

// The checks run from the most basic to the most specific, and the first that fails names the
// error. A refusal leaves a loaded ad in place, except for a failed show, which uses it up.
void HouseAdService::ShowInterstitial(const std::string&) {
    AdErrorCode code;
    if (!Started(AdUnit::Interstitial))
        code = initialized_ ? AdErrorCode::UnitNotStarted : AdErrorCode::NotInitialized;
    else if (screen_ != AdFullScreen::None)
        code = AdErrorCode::AnotherAdShowing;
    else if (interstitial_ != LoadState::Ready)
        code = AdErrorCode::NotReady;
    else if (settings_.interstitial.failToShow) {
        interstitial_ = LoadState::None;  // used up
        code = AdErrorCode::ShowFailed;
    } else {
        // Nothing reloads an interstitial by itself; the game has to call LoadInterstitial again
        // after each show.
        interstitial_ = LoadState::None;
        screen_ = AdFullScreen::Interstitial;
        screenCreative_ = NextCreative();
        screenOpenedAt_ = Now();
        clipFinished_ = false;
        Post([this] { InterstitialOpened.Invoke(); });
        Post([this] { InterstitialShowSucceeded.Invoke(); });
        // Refreshes frame_ now, so it does not describe the old screen until the next OnAnimate.
        BuildScreen();
        return;
    }
    Post([this, code] { InterstitialShowFailed.Invoke(Error(code)); });
}

bool HouseAdService::CloseInterstitial() {
    if (screen_ != AdFullScreen::Interstitial) return false;
    // Enforces the delay here as well as through the hidden button. Opened at 10.0 with a delay of
    // 2, the ad closes from 12.0 on; the tiny margin absorbs rounding in the sum.
    if (Now() + 1e-9 < screenOpenedAt_ + settings_.interstitialCloseDelay) return false;
    screen_ = AdFullScreen::None;
    Post([this] { InterstitialClosed.Invoke(); });
    BuildScreen();
    return true;
}

// The ad stays up after a click and still has to be closed.
bool HouseAdService::ClickInterstitial() {
    if (screen_ != AdFullScreen::Interstitial) return false;
    Post([this] { InterstitialClicked.Invoke(); });
    if (!screenCreative_.link.empty() && settings_.openLink) settings_.openLink(screenCreative_.link);
    return true;
}

// ---- rewarded video ----

void HouseAdService::SetRewardedAvailable(bool on) {
    // Listeners hear only of changes, so a row of failed fetches does not repeat "unavailable".
    if (on == rewardedAnnounced_) return;
    rewardedAnnounced_ = on;
    Post([this, on] { RewardedVideoAvailabilityChanged.Invoke(on); });
}

void HouseAdService::StartRewardedFetch() {
    rewarded_ = LoadState::Loading;
    rewardedDue_ = Now() + settings_.rewardedVideo.loadSeconds;
    // A negative time means that no retry is planned.
    rewardedRetryAt_ = -1;
}

// Does nothing while a video is loading or ready. During the wait after a failed fetch it starts
// the next try early, and that clears the planned retry.
void HouseAdService::FetchRewardedVideo() {
    if (!Started(AdUnit::RewardedVideo)) return;
    if (rewarded_ != LoadState::None) return;
    StartRewardedFetch();
}

void HouseAdService::ShowRewardedVideo(const std::string& placement) {
    AdErrorCode code;
    if (!Started(AdUnit::RewardedVideo))
        code = initialized_ ? AdErrorCode::UnitNotStarted : AdErrorCode::NotInitialized;
    else if (screen_ != AdFullScreen::None)
        code = AdErrorCode::AnotherAdShowing;
    else if (rewarded_ != LoadState::Ready)
        code = AdErrorCode::NotReady;
    else if (settings_.rewardedVideo.failToShow) {
        // The failed video is used up and its successor is requested at once, as no close will
        // follow to do it. Listeners hear of the lost availability before the failure.
        rewarded_ = LoadState::None;
        SetRewardedAvailable(false);
        StartRewardedFetch();
        code = AdErrorCode::ShowFailed;
    } else {
        rewarded_ = LoadState::None;
        screen_ = AdFullScreen::RewardedVideo;
        screenCreative_ = NextCreative();
        screenOpenedAt_ = Now();
        clipFinished_ = false;
        // Kept until the clip ends, because the reward event names the placement it was shown for.
        rewardedPlacementShown_ = placement.empty() ? settings_.rewardedPlacement : placement;
        Post([this] { RewardedVideoOpened.Invoke(); });
        Post([this] { RewardedVideoStarted.Invoke(); });
        SetRewardedAvailable(false);
        BuildScreen();
        return;
    }
    Post([this, code] { RewardedVideoShowFailed.Invoke(Error(code)); });
}

bool HouseAdService::CloseRewardedVideo() {
    if (screen_ != AdFullScreen::RewardedVideo) return false;
    // With the slot empty OnAnimate can no longer finish the clip, so one closed early pays
    // nothing. After a finished clip the reward was queued before this close event.
    screen_ = AdFullScreen::None;
    if (!clipFinished_) LogInfo("ads: rewarded video closed before its end; no reward");
    Post([this] { RewardedVideoClosed.Invoke(); });
    // FetchRewardedVideo may have started a load while the clip ran; that one is kept.
    if (rewarded_ == LoadState::None) StartRewardedFetch();
    BuildScreen();
    return true;
}

// ---- the frame ----

void HouseAdService::OnAnimate(float) {
    // One clock reading serves all the checks of this frame. They come before delivery, so what
    // falls due now is also reported now.
    const double now = Now();
    if (bannerLoading_ && now + 1e-9 >= bannerDue_) {
        bannerLoading_ = false;
        if (settings_.banner.fill) {
            bannerLoaded_ = true;
            bannerPos_ = loadingPos_;
            bannerSize_ = loadingSize_;
            bannerCreative_ = NextCreative();
            Post([this] { BannerLoaded.Invoke(); });
        } else {
            Post([this] { BannerLoadFailed.Invoke(Error(AdErrorCode::NoFill)); });
        }
    }
    if (interstitial_ == LoadState::Loading && now + 1e-9 >= interstitialDue_) {
        if (settings_.interstitial.fill) {
            interstitial_ = LoadState::Ready;
            Post([this] { InterstitialReady.Invoke(); });
        } else {
            interstitial_ = LoadState::None;
            Post([this] { InterstitialLoadFailed.Invoke(Error(AdErrorCode::NoFill)); });
        }
    }
    if (rewarded_ == LoadState::Loading && now + 1e-9 >= rewardedDue_) {
        if (settings_.rewardedVideo.fill) {
            rewarded_ = LoadState::Ready;
            SetRewardedAvailable(true);
        } else {
            rewarded_ = LoadState::None;
            // The floor of 0.1 seconds keeps a zero or negative setting from retrying every frame.
            rewardedRetryAt_ = now + std::max(0.1, settings_.rewardedRetrySeconds);
        }
    }
    if (rewarded_ == LoadState::None && rewardedRetryAt_ >= 0 && now + 1e-9 >= rewardedRetryAt_) StartRewardedFetch();
    // The clipFinished_ test makes the reward a single event per showing, although the clip stays
    // on screen until it is closed.
    if (screen_ == AdFullScreen::RewardedVideo && !clipFinished_ &&
        now + 1e-9 >= screenOpenedAt_ + settings_.rewardedClipSeconds) {
        clipFinished_ = true;
        AdPlacement placement{rewardedPlacementShown_, settings_.rewardName, settings_.rewardAmount};
        Post([this] { RewardedVideoEnded.Invoke(); });
        Post([this, placement] { RewardedVideoRewarded.Invoke(placement); });
    }

    // Events raised by listeners wait for the next frame, so a listener that asks again at once
    // cannot spin inside one frame.
    auto batch = std::exchange(events_, {});
    // An exception ends only the event that raised it, including its remaining listeners; the rest
    // of the batch is still delivered.
    for (auto& deliver : batch) {
        try {
            deliver();
        } catch (const std::exception& e) {
            LogError("ads: an event listener failed: {}", e.what());
        } catch (...) {
            LogError("ads: an event listener failed");
        }
    }

    // Built after delivery, so an ad that a listener has just closed or hidden is already gone
    // from what the presenter draws.
    BuildScreen();
    if (presenter_) presenter_->Present(frame_, *this);
}

// Starts from a blank AdScreen each time, so nothing of an earlier ad is carried over.
void HouseAdService::BuildScreen() {
    const double now = Now();
    AdScreen s;
    s.testMode = testMode_;
    s.bannerVisible = bannerVisible();
    s.bannerPosition = bannerPos_;
    s.bannerSize = bannerSize_;
    s.bannerCreative = bannerCreative_;
    s.fullScreen = screen_;
    if (screen_ != AdFullScreen::None) {
        s.creative = screenCreative_;
        double elapsed = std::max(0.0, now - screenOpenedAt_);
        if (screen_ == AdFullScreen::Interstitial) {
            s.closeAvailable = elapsed + 1e-9 >= settings_.interstitialCloseDelay;
        } else {
            s.closeAvailable = true;  // closing early is allowed, it only earns nothing
            s.clipLength = settings_.rewardedClipSeconds;
            // Capped at the clip's length, because the video may stay open after its end and the
            // bar must not pass full.
            s.clipElapsed = std::min(elapsed, s.clipLength);
            s.clipFinished = clipFinished_;
            // Rounds up, so 14.8 seconds left reads 15 and zero appears only at the end. The small
            // subtraction keeps 15 plus a rounding error from showing as 16.
            s.countdown = clipFinished_ ? 0 : int(std::ceil(std::max(0.0, s.clipLength - elapsed) - 1e-9));
        }
    }
    frame_ = std::move(s);
}

}  // namespace engine
