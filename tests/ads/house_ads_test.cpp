/*
 * Checks the house ad service through the events it sends and the state it reports, with no
 * presenter attached. A Recorder subscribed in SetUp turns each event into a short text; tests
 * call the service, run frames for a stretch of simulated time and compare what Take() returns
 * with the expected list. Events are delivered when a frame runs, so a test runs at least one
 * before it looks. Settings are changed in place through ads->settings(), also after Init, and the
 * service goes by the new values. The last test covers AdEvent alone.
 */
#include <gtest/gtest.h>

#include "engine/ads/house_ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

const std::vector<AdUnit> kAllUnits{AdUnit::Banner, AdUnit::Interstitial, AdUnit::RewardedVideo};

// Records every event of the service as a short text, in delivery order.
struct Recorder {
    std::vector<std::string> seen;
    AdPlacement lastReward;
    explicit Recorder(AdService& s) {
        // The listeners hold this object's address, so a Recorder must stay where it was built;
        // the fixture keeps it behind a pointer. The name is captured by value because the
        // listener outlives this constructor's locals.
        auto on = [this](AdEvent<>& ev, std::string name) { ev.Add([this, name] { seen.push_back(name); }); };
        auto onErr = [this](AdEvent<AdError>& ev, std::string name) {
            ev.Add([this, name](AdError e) { seen.push_back(name + ":" + AdErrorCodeName(e.code)); });
        };
        on(s.BannerLoaded, "BannerLoaded");
        onErr(s.BannerLoadFailed, "BannerLoadFailed");
        on(s.BannerClicked, "BannerClicked");
        on(s.BannerScreenPresented, "BannerScreenPresented");
        on(s.BannerScreenDismissed, "BannerScreenDismissed");
        on(s.BannerLeftApplication, "BannerLeftApplication");
        on(s.InterstitialReady, "InterstitialReady");
        onErr(s.InterstitialLoadFailed, "InterstitialLoadFailed");
        on(s.InterstitialShowSucceeded, "InterstitialShowSucceeded");
        onErr(s.InterstitialShowFailed, "InterstitialShowFailed");
        on(s.InterstitialClicked, "InterstitialClicked");
        on(s.InterstitialOpened, "InterstitialOpened");
        on(s.InterstitialClosed, "InterstitialClosed");
        on(s.RewardedVideoOpened, "RewardedOpened");
        on(s.RewardedVideoClosed, "RewardedClosed");
        s.RewardedVideoAvailabilityChanged.Add(
            [this](bool on) { seen.push_back(on ? "RewardedAvailable" : "RewardedUnavailable"); });
        on(s.RewardedVideoStarted, "RewardedStarted");
        on(s.RewardedVideoEnded, "RewardedEnded");
        s.RewardedVideoRewarded.Add([this](AdPlacement p) {
            lastReward = p;
            seen.push_back("Rewarded");
        });
        onErr(s.RewardedVideoShowFailed, "RewardedShowFailed");
    }
    // Returns the events and leaves the list empty, so each check covers only what arrived since
    // the last one.
    std::vector<std::string> Take() { return std::exchange(seen, {}); }
};

using Names = std::vector<std::string>;

struct HouseAds : ::testing::Test {
    Engine e;
    HouseAdService* ads = nullptr;
    std::unique_ptr<Recorder> rec;

    void SetUp() override {
        HouseAdSettings s;
        s.testAppKey = "test-key";
        s.banner.loadSeconds = 0.2;
        s.interstitial.loadSeconds = 0.5;
        s.rewardedVideo.loadSeconds = 1.0;
        s.rewardedClipSeconds = 15;
        s.rewardedRetrySeconds = 5;
        ads = e.AddService(std::make_unique<HouseAdService>(s));
        rec = std::make_unique<Recorder>(*ads);
    }
    // Whole frames at 60 to the second, rounded to the nearest: Run(0.4) is 24 frames.
    void Run(double seconds) {
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) e.Frame();
    }
};

}  // namespace

TEST_F(HouseAds, NothingWorksBeforeAStartWithAKeyAndFailuresArriveNextFrame) {
    {
        log::Capture cap;
        // An empty key is refused with a log line and leaves the service uninitialised, so a later
        // Init can still start it.
        ads->Init("", kAllUnits);
        EXPECT_TRUE(cap.Contains("no application key"));
    }
    EXPECT_FALSE(ads->initialized());
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Top);
    ads->LoadInterstitial();
    ads->ShowInterstitial();
    ads->ShowRewardedVideo();
    EXPECT_TRUE(rec->seen.empty());  // never from inside the call
    e.Frame();
    EXPECT_EQ(rec->Take(), (Names{"BannerLoadFailed:not initialised", "InterstitialLoadFailed:not initialised",
                                  "InterstitialShowFailed:not initialised", "RewardedShowFailed:not initialised"}));
    // Two seconds is longer than any load time set in SetUp, so this shows that the refused calls
    // left nothing pending.
    Run(2);
    EXPECT_FALSE(ads->IsInterstitialReady());
    EXPECT_FALSE(ads->IsRewardedVideoAvailable());
    EXPECT_TRUE(rec->seen.empty());

    // A kind not named at the start stays off.
    ads->Init("real-key", {AdUnit::Banner});
    EXPECT_FALSE(ads->testMode());
    ads->LoadInterstitial();
    e.Frame();
    EXPECT_EQ(rec->Take(), (Names{"InterstitialLoadFailed:ad kind not started"}));
    log::Capture cap;
    // The first successful start stands: this key would otherwise have turned test mode on.
    ads->Init("test-key", kAllUnits);
    EXPECT_TRUE(cap.Contains("ignored"));
    EXPECT_FALSE(ads->testMode());
}

TEST_F(HouseAds, InterstitialLoadsShowsClosesAndIsUsedUp) {
    ads->settings().interstitialCloseDelay = 1.0;
    ads->Init("test-key", {AdUnit::Interstitial});
    EXPECT_TRUE(ads->testMode());
    ads->LoadInterstitial();
    ads->LoadInterstitial();  // a second request while one is on the way changes nothing
    Run(0.4);
    EXPECT_FALSE(ads->IsInterstitialReady());
    Run(0.2);
    EXPECT_TRUE(ads->IsInterstitialReady());
    // A second request that had been queued would show up here as a second event.
    EXPECT_EQ(rec->Take(), (Names{"InterstitialReady"}));

    ads->ShowInterstitial();
    EXPECT_FALSE(ads->IsInterstitialReady());
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::Interstitial);
    EXPECT_TRUE(ads->screen().testMode);
    EXPECT_FALSE(ads->screen().closeAvailable);
    EXPECT_FALSE(ads->CloseInterstitial());  // the close button is not up yet
    ads->ShowRewardedVideo();                // one full-screen ad at a time
    e.Frame();
    // The rewarded call fails as not started because Init named only the interstitial.
    EXPECT_EQ(rec->Take(), (Names{"InterstitialOpened", "InterstitialShowSucceeded",
                                  "RewardedShowFailed:ad kind not started"}));
    Run(1.0);
    EXPECT_TRUE(ads->screen().closeAvailable);
    // A click leaves the ad open, so the close after it still succeeds.
    EXPECT_TRUE(ads->ClickInterstitial());
    EXPECT_TRUE(ads->CloseInterstitial());
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::None);
    ads->ShowInterstitial();  // used up: nothing loaded now
    e.Frame();
    EXPECT_EQ(rec->Take(), (Names{"InterstitialClicked", "InterstitialClosed", "InterstitialShowFailed:not ready"}));
}

// Covers two different failures: a load without fill never makes an ad ready, while a failed show
// happens to a ready ad and uses it up.
TEST_F(HouseAds, InterstitialNoFillAndShowFailureAreReported) {
    ads->Init("k", kAllUnits);
    ads->settings().interstitial.fill = false;
    ads->LoadInterstitial();
    Run(0.6);
    EXPECT_FALSE(ads->IsInterstitialReady());
    ads->settings().interstitial.fill = true;
    ads->settings().interstitial.failToShow = true;
    ads->LoadInterstitial();
    Run(0.6);
    ads->ShowInterstitial();
    e.Frame();
    EXPECT_FALSE(ads->IsInterstitialReady());
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::None);
    Names got = rec->Take();
    // All kinds were started, and the 1.2 s run here is longer than the 1 s rewarded load, so that
    // video's event lands in the list as well. It has no bearing on interstitials and is removed.
    std::erase_if(got, [](const std::string& n) { return n.rfind("Rewarded", 0) == 0; });
    EXPECT_EQ(got, (Names{"InterstitialLoadFailed:no fill", "InterstitialReady", "InterstitialShowFailed:show failed"}));
}

TEST_F(HouseAds, RewardedVideoPaysOnlyWhenWatchedToTheEndEvenWhileTheGameIsPaused) {
    ads->Init("k", {AdUnit::RewardedVideo});
    EXPECT_FALSE(ads->IsRewardedVideoAvailable());  // fetched by the service itself
    Run(1.0);
    EXPECT_TRUE(ads->IsRewardedVideoAvailable());
    EXPECT_EQ(rec->Take(), (Names{"RewardedAvailable"}));

    // Closed early: no reward, and the next video is fetched.
    ads->ShowRewardedVideo("Revive");
    Run(5.5);
    // 9.5 s of the 15 s clip are left, and the countdown rounds up to 10.
    EXPECT_EQ(ads->screen().countdown, 10);
    EXPECT_TRUE(ads->screen().closeAvailable);
    EXPECT_TRUE(ads->CloseRewardedVideo());
    e.Frame();
    // The list has no Rewarded entry, since the clip was closed at 5.5 s. RewardedUnavailable
    // comes from the show, which uses up the loaded video.
    EXPECT_EQ(rec->Take(), (Names{"RewardedOpened", "RewardedStarted", "RewardedUnavailable", "RewardedClosed"}));
    Run(1.0);
    EXPECT_TRUE(ads->IsRewardedVideoAvailable());
    rec->Take();

    // Watched to the end with the game paused: the clip runs in real time.
    e.SetTimeScale(0);
    ads->ShowRewardedVideo("Revive");
    EXPECT_EQ(ads->screen().countdown, 15);
    // These 894 frames stop 0.1 s short of the 15 s clip, so nothing is paid yet; the 12 frames of
    // the next run cross the end.
    Run(14.9);
    EXPECT_EQ(rec->Take(), (Names{"RewardedOpened", "RewardedStarted", "RewardedUnavailable"}));
    Run(0.2);
    EXPECT_TRUE(ads->screen().clipFinished);
    EXPECT_EQ(ads->screen().countdown, 0);
    EXPECT_EQ(rec->Take(), (Names{"RewardedEnded", "Rewarded"}));
    EXPECT_EQ(rec->lastReward.name, "Revive");
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::RewardedVideo);  // the end card waits for close
    EXPECT_TRUE(ads->CloseRewardedVideo());
    e.Frame();
    EXPECT_EQ(rec->Take(), (Names{"RewardedClosed"}));
}

TEST_F(HouseAds, UnavailableVideoFailsToShowAndReturnsWhenFillDoes) {
    ads->settings().rewardedVideo.fill = false;
    ads->Init("k", {AdUnit::RewardedVideo});
    // The first fetch comes back empty after 1 s and the retry is due 5 s later, so nothing can
    // load within these 3 s.
    Run(3);
    EXPECT_FALSE(ads->IsRewardedVideoAvailable());
    ads->ShowRewardedVideo();
    e.Frame();
    EXPECT_EQ(rec->Take(), (Names{"RewardedShowFailed:not ready"}));
    ads->settings().rewardedVideo.fill = true;
    Run(4.5);  // empty at 1 s, tried again at 6 s, loaded at 7 s
    EXPECT_TRUE(ads->IsRewardedVideoAvailable());

    ads->settings().rewardedVideo.failToShow = true;
    ads->ShowRewardedVideo();
    e.Frame();
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::None);
    // A failed show still uses up the video, hence RewardedUnavailable ahead of the failure.
    EXPECT_EQ(rec->Take(), (Names{"RewardedAvailable", "RewardedUnavailable", "RewardedShowFailed:show failed"}));
}

TEST_F(HouseAds, BannerLoadsHidesRedisplaysAndIsGoneAfterDestroy) {
    std::vector<std::string> opened;
    // Collects links instead of opening them, so the test can check what a click would open.
    ads->settings().openLink = [&](const std::string& l) { opened.push_back(l); };
    ads->settings().creatives = {{"Wash bay", "Shine it", "Go", {1, 1, 1, 1}, "https://example.org/promo"}};
    ads->Init("k", {AdUnit::Banner});
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Top);
    ads->DisplayBanner();
    EXPECT_FALSE(ads->bannerVisible());
    Run(0.3);
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ads->screen().bannerPosition, BannerPosition::Top);
    EXPECT_EQ(ads->screen().bannerCreative.headline, "Wash bay");
    ads->HideBanner();
    EXPECT_FALSE(ads->bannerVisible());
    // A hidden banner refuses clicks, so the list at the end holds one BannerClicked, from the
    // click after the banner is displayed again.
    EXPECT_FALSE(ads->ClickBanner());
    ads->DisplayBanner();
    EXPECT_TRUE(ads->ClickBanner());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/promo"}));
    ads->HideBanner();
    ads->DestroyBanner();
    ads->DisplayBanner();  // nothing left to display
    EXPECT_FALSE(ads->bannerVisible());
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Bottom);
    Run(0.3);
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ads->bannerPosition(), BannerPosition::Bottom);

    // A new request keeps the current banner up until its replacement arrives; a failed one keeps it.
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Top);
    e.Frame();
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ads->bannerPosition(), BannerPosition::Bottom);
    Run(0.3);
    EXPECT_EQ(ads->bannerPosition(), BannerPosition::Top);
    ads->settings().banner.fill = false;
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Bottom);
    Run(0.3);
    EXPECT_TRUE(ads->bannerVisible());
    EXPECT_EQ(ads->bannerPosition(), BannerPosition::Top);
    // The three loads are the first banner, the one after the destroy and the replacement at the
    // top. Hiding, displaying and destroying send no events.
    EXPECT_EQ(rec->Take(), (Names{"BannerLoaded", "BannerClicked", "BannerLeftApplication", "BannerLoaded",
                                  "BannerLoaded", "BannerLoadFailed:no fill"}));
}

TEST_F(HouseAds, ListenersThatThrowOrAskAgainAtOnceDoNotStopTheFrame) {
    ads->settings().interstitial.fill = false;
    // With no load time, each failure can set off the next request at once, the tightest loop a
    // listener can make.
    ads->settings().interstitial.loadSeconds = 0;
    ads->Init("k", {AdUnit::Interstitial});
    int failures = 0;
    // Joins after the recorder, which subscribed in SetUp. It asks again from inside the delivery
    // and then throws; the failure of the new request has to wait for a later frame, or the
    // current frame would never end.
    ads->InterstitialLoadFailed.Add([&](AdError) {
        ++failures;
        ads->LoadInterstitial();  // the facade asks again at once
        throw std::runtime_error("listener broke");
    });
    log::Capture cap;
    ads->LoadInterstitial();
    for (int i = 0; i < 5; ++i) e.Frame();
    EXPECT_LE(failures, 5);  // at most one round per frame
    EXPECT_GE(failures, 2);
    EXPECT_EQ(rec->Take().size(), size_t(failures));  // later listeners still heard every one
    EXPECT_TRUE(cap.Contains("listener broke"));
}

TEST_F(HouseAds, IntegrationReportKeepsTheKeyOutOfTheLog) {
    ads->Init("secret-app-key", kAllUnits);
    // The capture starts after Init, so the check covers the report and not the start.
    log::Capture cap;
    ads->ValidateIntegration();
    ASSERT_TRUE(cap.Contains("integration"));
    EXPECT_FALSE(cap.Contains("secret-app-key"));
}

TEST(AdEvents, ListenerRemovedDuringDeliveryStillHearsThatOneButNotTheNext) {
    AdEvent<int> ev;
    std::vector<std::string> calls;
    // Declared ahead of the listener because the lambda reads it by reference; Add's result is in
    // place before the first Invoke.
    AdEvent<int>::Id first = 0;
    first = ev.Add([&](int v) {
        calls.push_back("first" + std::to_string(v));
        ev.Remove(first);
    });
    ev.Add([&](int v) { calls.push_back("second" + std::to_string(v)); });
    ev.Invoke(1);
    ev.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1", "second2"}));
    EXPECT_FALSE(ev.Contains(first));
    EXPECT_EQ(ev.Count(), 1u);
}
