/*
 * Passes the game's ad, loading-screen and analytics requests on to the engine's services, and
 * does nothing much when a service is absent. Awake claims Instance, OnEnable and Start subscribe
 * to the ad events, and Start then initialises mediation, preloads the ads and enables analytics.
 * A rewarded video takes a longer path: the request stores the reward and registers a one-time
 * handler, which later reports the reward through OnRewardedVideoCallBack.
 */
#include "game/services/ads_manager.h"

#include "engine/analytics/analytics.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "game/core/loading.h"
#include "game/core/process_state.h"

using engine::AdError;
using engine::AdPlacement;

namespace game {

namespace {
void ResetInstance() { AdsManager::Instance.Reset(); }
// Runs the registration during static initialisation, so the reset is known before the first
// Awake.
const bool g_resetRegistered = (AddProcessStateReset(&ResetInstance), true);
}  // namespace

// Looked up on each call, so a service that arrives late is found and one that has gone is not
// used. Callers must handle null.
engine::AdService* AdsManager::Service() const {
    if (!engine::Engine::HasCurrent()) return nullptr;
    return engine::Engine::Current().FindService<engine::AdService>();
}

engine::AnalyticsService* AdsManager::Analytics() const {
    if (!engine::Engine::HasCurrent()) return nullptr;
    return engine::Engine::Current().FindService<engine::AnalyticsService>();
}

// ---- lifecycle ----

void AdsManager::Awake() {
    (void)g_resetRegistered;
    // The first object takes the role and the facade link; a later one leaves both as they are.
    if (!Instance) {
        Instance = this;
        AdsFacadeLink::Register(*this, *this);
    }
    engine::MarkPersistent(&gameObject());
}

void AdsManager::OnEnable() {
    // The service may not exist yet at this point; Start tries again, and Subscribe ignores the
    // second call for the same service.
    if (auto* s = Service()) Subscribe(*s);
}

void AdsManager::Start() {
    if (auto* s = Service()) Subscribe(*s);  // in case the service arrived after activation
    LoadMediationSettings();
    InitializeAnalytics();
}

void AdsManager::OnDestroy() {
    AdsFacadeLink::Unregister(*this);
    // The stored pointer is compared with the current service before it is used, because the
    // service may have ended first. The other handlers stay registered and do nothing once their
    // reference to this object is empty.
    if (rewardHandler_ && subscribedTo_ && Service() == subscribedTo_)
        subscribedTo_->RewardedVideoRewarded.Remove(rewardHandler_);
    rewardHandler_ = 0;
}

void AdsManager::Subscribe(engine::AdService& s) {
    // OnEnable runs on every activation; without this test each event would reach its handler
    // several times.
    if (subscribedTo_ == &s) return;  // subscribed once, for the whole run
    subscribedTo_ = &s;
    engine::Ref<AdsManager> self(this);
    // Wraps a member function as a callback that looks the manager up at call time, so an event
    // after its destruction is ignored.
    auto on = [self](void (AdsManager::*handler)()) {
        return [self, handler] {
            if (AdsManager* m = self.get()) (m->*handler)();
        };
    };
    auto onError = [self](void (AdsManager::*handler)(const AdError&)) {
        return [self, handler](AdError e) {
            if (AdsManager* m = self.get()) (m->*handler)(e);
        };
    };
    s.BannerLoaded.Add(on(&AdsManager::BannerAdLoadedEvent));
    s.BannerLoadFailed.Add(onError(&AdsManager::BannerAdLoadFailedEvent));
    s.BannerClicked.Add(on(&AdsManager::BannerAdClickedEvent));
    s.BannerScreenPresented.Add(on(&AdsManager::BannerAdScreenPresentedEvent));
    s.BannerScreenDismissed.Add(on(&AdsManager::BannerAdScreenDismissedEvent));
    s.BannerLeftApplication.Add(on(&AdsManager::BannerAdLeftApplicationEvent));
    s.InterstitialReady.Add(on(&AdsManager::InterstitialAdReadyEvent));
    s.InterstitialLoadFailed.Add(onError(&AdsManager::InterstitialAdLoadFailedEvent));
    s.InterstitialShowSucceeded.Add(on(&AdsManager::InterstitialAdShowSucceededEvent));
    s.InterstitialShowFailed.Add(onError(&AdsManager::InterstitialAdShowFailedEvent));
    s.InterstitialClicked.Add(on(&AdsManager::InterstitialAdClickedEvent));
    s.InterstitialOpened.Add(on(&AdsManager::InterstitialAdOpenedEvent));
    s.InterstitialClosed.Add(on(&AdsManager::InterstitialAdClosedEvent));
    s.RewardedVideoOpened.Add(on(&AdsManager::RewardedVideoAdOpenedEvent));
    s.RewardedVideoClosed.Add(on(&AdsManager::RewardedVideoAdClosedEvent));
    s.RewardedVideoAvailabilityChanged.Add([self](bool available) {
        if (AdsManager* m = self.get()) m->RewardedVideoAvailabilityChangedEvent(available);
    });
    s.RewardedVideoStarted.Add(on(&AdsManager::RewardedVideoAdStartedEvent));
    s.RewardedVideoEnded.Add(on(&AdsManager::RewardedVideoAdEndedEvent));
    // This handler stays for the whole run and is separate from the one-time handler of
    // ShowRewardedVideo, which reports the reward to the game.
    s.RewardedVideoRewarded.Add([self](AdPlacement p) {
        if (AdsManager* m = self.get()) m->RewardedVideoAdRewardedEvent(p);
    });
    s.RewardedVideoShowFailed.Add(onError(&AdsManager::RewardedVideoAdShowFailedEvent));
}

// ---- start-up ----

void AdsManager::LoadMediationSettings() {
    // The key has to be replaced before Init, which receives whatever MediationAppKey then holds.
    if (testMode) {
        const std::string& key = engine::BuildSettings::Current().adsTestAppKey;
        if (key.empty()) engine::LogError("AdsManager: test mode is set but the build has no test key; ads stay off");
        MediationAppKey = key;  // never the live key in a test build
    }
    engine::AdService* s = Service();
    if (!s) {
        engine::LogWarning("AdsManager: no ad service in this run; ads stay off");
        return;
    }
    // Init names the three ad units first; the placements are requested after it.
    s->Init(MediationAppKey,
            {engine::AdUnit::Banner, engine::AdUnit::Interstitial, engine::AdUnit::RewardedVideo});
    LoadPlacements();
}

void AdsManager::LoadPlacements() {
    engine::AdService* s = Service();
    if (!s) return;
    s->ValidateIntegration();
    // This only loads the banner; it is ShowBanner and its variants that display it.
    s->LoadBanner(engine::BannerSize::Standard(), mainBannerPosition);
    s->LoadInterstitial();
}

void AdsManager::RequestInterstitial() {
    // ShowIntersitialAd does not request a replacement itself, so this is the call that loads
    // another interstitial.
    if (auto* s = Service()) s->LoadInterstitial();
}

// ---- banner ----

void AdsManager::ShowBanner() {
    engine::AdService* s = Service();
    if (!s) return;
    // Loading again is needed because HideBanner destroys the banner, and it also moves the banner
    // to the configured position.
    s->LoadBanner(engine::BannerSize::Standard(), mainBannerPosition);
    s->DisplayBanner();
}

void AdsManager::ShowBannerTop() {
    engine::AdService* s = Service();
    if (!s) return;
    // The fixed position applies to this call; mainBannerPosition is unchanged, so a later
    // ShowBanner goes back to it.
    s->LoadBanner(engine::BannerSize::Standard(), engine::BannerPosition::Top);
    s->DisplayBanner();
}

void AdsManager::ShowBannerBottom() {
    engine::AdService* s = Service();
    if (!s) return;
    s->LoadBanner(engine::BannerSize::Standard(), engine::BannerPosition::Bottom);
    s->DisplayBanner();
}

void AdsManager::HideBanner() {
    engine::AdService* s = Service();
    if (!s) return;
    s->HideBanner();
    // The banner is given up as well as hidden, so a later show has to load it anew.
    s->DestroyBanner();
}

// ---- interstitial ----

void AdsManager::ShowIntersitialAd() {
    engine::AdService* s = Service();
    // An interstitial that is not ready is skipped without waiting or queueing, so callers can go
    // on with their screen change at once.
    if (s && s->IsInterstitialReady()) s->ShowInterstitial();
}

// The game's moments below all lead to the same interstitial; the separate names let one of them
// change without touching its callers.
void AdsManager::OnLoading() { ShowIntersitialAd(); }
void AdsManager::OnHomeButton() { ShowIntersitialAd(); }
void AdsManager::OnNextButton() { ShowIntersitialAd(); }
void AdsManager::OnReplayButton() { ShowIntersitialAd(); }
void AdsManager::OnGamePause() { ShowIntersitialAd(); }
void AdsManager::OnGameFail() { ShowIntersitialAd(); }
void AdsManager::OnGameComplete() { ShowIntersitialAd(); }
void AdsManager::OnMoreGames() { ShowIntersitialAd(); }
void AdsManager::OnExitScreen() { ShowIntersitialAd(); }
void AdsManager::OnSettingsScreen() { ShowIntersitialAd(); }

// ---- rewarded video ----

bool AdsManager::HasRewardedVideo() const {
    engine::AdService* s = Service();
    return s && s->IsRewardedVideoAvailable();
}

void AdsManager::ShowRewardedVideo(RewardType rewardType, int rewardAmount) {
    // Without a video the call ends before the stored reward changes, and no callback follows.
    if (!HasRewardedVideo()) return;
    engine::AdService* s = Service();
    // The reward is stored because the ad event carries just a placement; the handler reads these
    // fields when the video pays out.
    _rewardType = rewardType;
    _rewardValue = rewardAmount;
    // At most one pending registration: a video closed before its reward leaves it in place.
    if (!rewardHandler_ || !s->RewardedVideoRewarded.Contains(rewardHandler_)) {
        engine::Ref<AdsManager> self(this);
        // Suppose a video for 50 is closed early and the next request is for 100. The handler left
        // from the first is reused and reads the fields as they are then, so the callback comes
        // once, with 100.
        rewardHandler_ = s->RewardedVideoRewarded.Add([self](AdPlacement p) {
            if (AdsManager* m = self.get()) m->RewardBasedVideo_OnAdRewarded(p);
        });
    }
    // The handler is in place before the video starts, so a reward raised during the show call is
    // caught too.
    if (HasRewardedVideo()) s->ShowRewardedVideo();
}

void AdsManager::RewardBasedVideo_OnAdRewarded(const AdPlacement&) {
    // The registration is dropped before the callback runs. A listener may then request the next
    // video, and its new registration is not wiped out by this clean-up.
    if (engine::AdService* s = Service()) s->RewardedVideoRewarded.Remove(rewardHandler_);
    rewardHandler_ = 0;
    _rewardVideoResults = RewardVideoResults::Completed;
    OnRewardedVideoCallBack.Invoke(RewardVideoResults::Completed, _rewardType, _rewardValue);
}

// ---- loading screen ----

void AdsManager::AttachLoading() {
    if (!canvasObj || !loading) {
        engine::LogWarning("AdsManager: no canvas or loading screen to show");
        return;
    }
    // Each call puts another copy of the loading screen under the canvas.
    engine::Instantiate(loading->gameObject(), canvasObj.get(), false);
}

void AdsManager::LoadScene(const std::string&) { AttachLoading(); }
void AdsManager::LoadScene(int) { AttachLoading(); }

// ---- analytics ----

void AdsManager::InitializeAnalytics() {
    engine::LogInfo("Enabling data collection.");
    engine::AnalyticsService* a = Analytics();
    if (!a) engine::LogWarning("AdsManager: no analytics service in this run; events are not kept");
    if (a) {
        // Collection is switched on and the user property set before the login event is logged
        // below.
        a->SetEnabled(true);
        a->SetUserProperty(engine::analytics::kUserPropertySignUpMethod, "Google");
        a->SetSessionTimeout(30 * 60);
    }
    // Set without a service as well: it tells that this step has run, not that events are being
    // kept.
    analyticsInitialized = true;
    if (a) a->LogEvent(engine::analytics::kEventLogin);
}

void AdsManager::SetEvent(const std::string& EventName) {
    // Without a service the event is dropped silently; InitializeAnalytics has already logged
    // that.
    if (engine::AnalyticsService* a = Analytics()) a->LogEvent(EventName);
}

void AdsManager::SetEventWithParam(const std::string& ScreenName, const std::string& EventName, int value) {
    if (engine::AnalyticsService* a = Analytics()) a->LogEvent(ScreenName, EventName, value);
}

}  // namespace game
